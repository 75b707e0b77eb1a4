// The text recognition module (libtamsel_text_recognition.so): Tesseract,
// Leptonica and their libraries, loaded by TextRecognizer on first use.
#include <QImage>
#include <QStringList>

#include <leptonica/allheaders.h>
#include <algorithm>
#include <memory>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

extern "C" void omp_set_num_threads(int);
extern "C" void omp_set_dynamic(int);

namespace {

// Each thread keeps its own engine once it has loaded one.
tesseract::TessBaseAPI* engine()
{
    thread_local std::unique_ptr<tesseract::TessBaseAPI> api;
    if (!api) {
        auto created = std::make_unique<tesseract::TessBaseAPI>();
        if (created->Init(nullptr, "chi_sim+eng", tesseract::OEM_LSTM_ONLY) != 0)
            return nullptr;
        created->SetPageSegMode(tesseract::PSM_AUTO);
        api = std::move(created);
    }
    return api.get();
}

}  // namespace

namespace {

int recognize(const QImage& image, QStringList& lines, tesseract::PageSegMode mode, int* lowest = nullptr)
{
    // Few threads per recognition, fewer still on a busy machine: callers recognise
    // in parallel already, and the engine's worker threads spin for the cores.
    omp_set_num_threads(1);
    omp_set_dynamic(1);
    tesseract::TessBaseAPI* api = engine();
    if (!api)
        return 1;
    api->SetPageSegMode(mode);
    api->SetImage(image.constBits(), image.width(), image.height(), 3, int(image.bytesPerLine()));
    api->SetSourceResolution(300);
    if (api->Recognize(nullptr) != 0) {
        api->Clear();
        return 2;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (text)
                lines.append(QString::fromUtf8(text.get()));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    if (lowest) {
        *lowest = 100;
        std::unique_ptr<tesseract::ResultIterator> symbols(api->GetIterator());
        if (symbols) {
            do {
                std::unique_ptr<char[]> symbol(symbols->GetUTF8Text(tesseract::RIL_SYMBOL));
                if (symbol && *symbol.get())
                    *lowest = std::min(*lowest, int(symbols->Confidence(tesseract::RIL_SYMBOL)));
            } while (symbols->Next(tesseract::RIL_SYMBOL));
        }
    }
    api->Clear();
    return 0;
}

}  // namespace

// The raw text lines of an RGB888 image, in reading order, into lines.
// 0 done, 1 the engine could not be loaded, 2 the recognition failed.
extern "C" Q_DECL_EXPORT int tamselRecognizeLines(const QImage& image, QStringList& lines)
{
    return recognize(image, lines, tesseract::PSM_AUTO);
}

// The same for an image that holds one block of text, such as a button.
extern "C" Q_DECL_EXPORT int tamselRecognizeBlock(const QImage& image, QStringList& lines)
{
    return recognize(image, lines, tesseract::PSM_SINGLE_BLOCK);
}

// The same for one block, with the confidence (0 to 100) of its least certain character in lowest.
extern "C" Q_DECL_EXPORT int tamselRecognizeRatedBlock(const QImage& image, QStringList& lines, int& lowest)
{
    return recognize(image, lines, tesseract::PSM_SINGLE_BLOCK, &lowest);
}
