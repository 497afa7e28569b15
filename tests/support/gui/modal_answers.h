#pragma once

// Answers the next modal dialog of a test: polls until a modal widget of the
// wanted type is active, lets the test look at it, then runs the answer.
// Used by the widget tests to script message boxes and dialogs.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace vantorelle::testing {

template <typename Dialog>
void answer_next_modal(std::function<void(Dialog*)> answer, int timeout_ms = 5000)
{
    auto* timer = new QTimer(qApp);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, elapsed, answer, timeout_ms] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
            return;
        }
        if (elapsed->elapsed() > timeout_ms) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// What a test saw of a message box it answered.
struct SeenMessage {
    bool shown = false;
    QString title;
    QString text;
    QString informative;
    QStringList buttons;
    QString default_button;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Clicks the button with this text in the next message box (or its first
// button when none has the text) and records what the box showed.
inline std::shared_ptr<SeenMessage> click_in_next_message_box(const QString& button_text, int timeout_ms = 5000)
{
    auto seen = std::make_shared<SeenMessage>();
    answer_next_modal<QMessageBox>(
        [seen, button_text](QMessageBox* box) {
            seen->shown = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->informative = box->informativeText();
            seen->icon = box->icon();
            if (box->defaultButton() != nullptr)
                seen->default_button = box->defaultButton()->text();
            QAbstractButton* target = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                seen->buttons.append(button->text());
                if (button->text() == button_text)
                    target = button;
            }
            if (target == nullptr && !box->buttons().isEmpty())
                target = box->buttons().first();
            if (target != nullptr)
                target->click();
            else
                box->reject();
        },
        timeout_ms);
    return seen;
}

} // namespace vantorelle::testing
