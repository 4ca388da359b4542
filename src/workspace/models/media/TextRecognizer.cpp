#include "workspace/models/media/TextRecognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cstdint>
#include <string>

namespace sorvane::workspace {

namespace {

constexpr const char* languages = "chi_sim+eng";

// The engine copies a picture into one image of four bytes a pixel, which its
// image library refuses past 2^31 bytes or a million pixels a side; the engine
// then writes through the null image it was given. Well before that, the
// decoded picture, our copy and the engine's would take gigabytes, which a
// damaged header of a few bytes can ask for: past a hundred million pixels a
// picture is refused.
constexpr std::int64_t maxSide = 1000000;
constexpr std::int64_t maxPixels = 100'000'000;

std::string trimmed(const char* text) {
    std::string line = text ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

struct TextRecognizer::Engine {
    tesseract::TessBaseAPI api;
};

TextRecognizer::TextRecognizer() = default;
TextRecognizer::~TextRecognizer() {
    if (engine_) engine_->api.End();
}

void TextRecognizer::checkSize(int width, int height) {
    if (width > maxSide || height > maxSide || std::int64_t(width) * height > maxPixels) {
        throw TextRecognitionError("图片过大（" + std::to_string(width) + "×" + std::to_string(height) +
                                   " 像素），无法识别文字");
    }
}

std::vector<RecognizedLine> TextRecognizer::recognize(const RgbImage& image) {
    checkSize(image.width, image.height);
    std::lock_guard guard(lock_);
    if (!engine_) {
        auto engine = std::make_unique<Engine>();
        if (engine->api.Init(nullptr, languages, tesseract::OEM_LSTM_ONLY) != 0) {
            throw TextRecognitionError(std::string("文字识别引擎无法加载语言数据：") + languages);
        }
        // Tesseract reports its guesses (such as the estimated resolution) on stderr.
        engine->api.SetVariable("debug_file", "/dev/null");
        // Whole pages with several blocks, as the tesseract program reads them.
        engine->api.SetPageSegMode(tesseract::PSM_AUTO);
        engine_ = std::move(engine);
    }
    auto& api = engine_->api;
    api.SetImage(image.pixels.data(), image.width, image.height, 3, image.width * 3);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        throw TextRecognitionError("文字识别失败");
    }
    std::vector<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            const std::string line = trimmed(text.get());
            if (line.empty()) continue;
            lines.push_back({line, it->Confidence(tesseract::RIL_TEXTLINE) / 100.0});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return lines;
}

}  // namespace sorvane::workspace
