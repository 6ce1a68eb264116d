/*
 * Converts the bytes to a QString with DecodeText and returns that text encoded as UTF-8 in a
 * std::string.
 */
#include "platform/utf8_text.h"

#include <QByteArray>

#include "platform/text_codec.h"

namespace platform {

std::string TextAsUtf8(std::string_view bytes) {
    const QByteArray utf8 = DecodeText(bytes).toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace platform
