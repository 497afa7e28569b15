#pragma once

#include <QString>

#include <stdexcept>

namespace vantorelle {

// A printed document could not be written (folder missing or not writable,
// disk full, rendering produced no PDF). Carries one Polish sentence.
class PdfRenderError : public std::runtime_error {
public:
    explicit PdfRenderError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace vantorelle
