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

    /// The lines of `image` in reading order. Throws TextRecognitionError.
    std::vector<RecognizedLine> recognize(const RgbImage& image);

private:
    struct Engine;
    std::mutex lock_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace sorvane::workspace
