#include "platform/text_codec.h"

#include <iconv.h>
#include <QStringDecoder>

#include <cerrno>
#include <type_traits>

#include <memory>
#include <string>

namespace platform {
namespace {

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};

QString DecodeCp932(std::string_view bytes) {
    iconv_t raw = iconv_open("UTF-8", "CP932");
    if (raw == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser> cd(raw);

    std::string out;
    std::string in(bytes);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // A byte CP932 does not define: show a replacement and go on.
            out.append("\xEF\xBF\xBD");
            ++inPtr;
            --inLeft;
        }
    }
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

}  // namespace

QString DecodeText(std::string_view bytes) {
    // One pass: the decoder reports errors on malformed sequences, overlongs and
    // surrogates alike, and its result is the text when there were none. (A
    // licence may be megabytes: no second copy just to test it.)
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError()) return DecodeCp932(bytes);
    text.squeeze();  // the decoder reserved room for one character per byte
    return text;
}

}  // namespace platform
