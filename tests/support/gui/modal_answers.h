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

#include <algorithm>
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

// Clicks the button with this text in the next message box (or closes it
// when no button has the text, as the window's close button would) and
// records what the box showed.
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
            // Buttons as the user sees them, from left to right.
            QList<QAbstractButton*> buttons = box->buttons();
            std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton* a, QAbstractButton* b) {
                return a->mapTo(box, QPoint(0, 0)).x() < b->mapTo(box, QPoint(0, 0)).x();
            });
            QAbstractButton* target = nullptr;
            for (QAbstractButton* button : buttons) {
                seen->buttons.append(button->text());
                if (button->text() == button_text)
                    target = button;
            }
            if (target != nullptr)
                target->click();
            else
                box->reject();
        },
        timeout_ms);
    return seen;
}

} // namespace vantorelle::testing
