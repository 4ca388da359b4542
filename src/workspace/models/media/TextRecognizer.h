#pragma once

#include "workspace/models/media/VideoFrameReader.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// One recognised line of text.
struct RecognizedLine {
    std::string text;
    double confidence = 0;  // 0 to 1
};

/// Text recognition failed (the engine or its language data is missing).
class TextRecognitionError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// One Tesseract engine for Simplified Chinese and English (LSTM), used by
/// one caller at a time. The engine loads on first use.
class TextRecognizer {
public:
    TextRecognizer();
    ~TextRecognizer();

    /// The lines of `image` in reading order. Throws TextRecognitionError,
    /// also for a picture larger than the engine can hold.
    std::vector<RecognizedLine> recognize(const RgbImage& image);

    /// Throws TextRecognitionError when a picture of this size is larger than
    /// the engine can hold, so a caller can refuse it before decoding it.
    static void checkSize(int width, int height);

private:
    struct Engine;
    std::mutex lock_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace sorvane::workspace
