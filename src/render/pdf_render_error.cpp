/*
 * Keeps the message twice: as UTF-8 text for what(), and as a QString for message().
 */
#include "render/pdf_render_error.h"

namespace vantorelle {

PdfRenderError::PdfRenderError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

} // namespace vantorelle
