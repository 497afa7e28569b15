#pragma once

// The facility data printed on the documents (name, address, unit,
// responsible person), stored under facility/ in the preferences.

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

class QLineEdit;
class QPushButton;

namespace vantorelle {

class DocumentSettingsDialog : public QDialog {
    Q_OBJECT

public:
    // One field of the form: its label, the facility key it edits and its placeholder.
    struct Field {
        QString label;
        QString key;
        QString placeholder;
    };
    // The fields in form order.
    static const QList<Field>& FIELDS();

    explicit DocumentSettingsDialog(QWidget* parent = nullptr);
    ~DocumentSettingsDialog() override;

    // Stores the four values (trimmed by the preferences) and accepts.
    void save();

    // The line edit of a facility key ("name", "address", "unit", "dietitian"); null for others.
    QLineEdit* field(const QString& key) const { return m_fields.value(key, nullptr); }
    QPushButton* save_button() const { return m_save_button; }
    QPushButton* cancel_button() const { return m_cancel_button; }

private:
    QMap<QString, QLineEdit*> m_fields;
    QPushButton* m_save_button = nullptr;
    QPushButton* m_cancel_button = nullptr;
};

// Shows the dialog modally; true when the user saved.
bool edit_document_settings(QWidget* parent);

} // namespace vantorelle
