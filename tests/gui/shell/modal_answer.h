#pragma once

// Answers the next modal dialog of a test: polls until a modal widget of the
// wanted type is active, lets the test look at it, then runs the answer.

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace vantorelle::testing {

template <typename Dialog>
void answer_next_modal(std::function<void(Dialog*)> answer, int timeout_ms = 5000)
{
    auto timer = new QTimer(qApp);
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
struct SeenBox {
    bool shown = false;
    QString title;
    QString text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Clicks the button with the given text (exact) in the next message box.
inline std::shared_ptr<SeenBox> click_in_next_message_box(const QString& button_text)
{
    auto seen = std::make_shared<SeenBox>();
    answer_next_modal<QMessageBox>([seen, button_text](QMessageBox* box) {
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        // Buttons as the user sees them, from left to right.
        QList<QAbstractButton*> buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton* a, QAbstractButton* b) {
            return a->mapTo(box, QPoint(0, 0)).x() < b->mapTo(box, QPoint(0, 0)).x();
        });
        QAbstractButton* target = nullptr;
        for (QAbstractButton* button : buttons) {
            seen->buttons.append(button->text());
            if (button->text() == button_text) {
                target = button;
            }
        }
        if (target != nullptr) {
            target->click();
        } else {
            box->reject();
        }
    });
    return seen;
}

} // namespace vantorelle::testing
