#pragma once

// Answers every message box shown while it exists: the scripted answers in
// turn (an optional action first, then the button with the answer's text),
// and any box beyond the script is closed as its window's close button
// would. Records what each box showed. Shared by the window's update tests
// and the programs they start.

#include "support/gui/modal_answers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace vantorelle::testing {

class MessageBoxScript : public QObject {
public:
    struct Answer {
        QString button;
        std::function<void(QMessageBox*)> before{};
    };

    explicit MessageBoxScript(QList<Answer> answers = {}) : m_answers(std::move(answers))
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &MessageBoxScript::poll);
        m_timer.start();
    }

    void add(Answer answer) { m_answers.append(std::move(answer)); }
    const QList<SeenMessage>& seen() const { return m_seen; }
    qsizetype count() const { return m_seen.size(); }
    // Titles of the boxes seen, in order.
    QStringList titles() const
    {
        QStringList titles;
        for (const SeenMessage& message : m_seen)
            titles.append(message.title);
        return titles;
    }

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box == m_answered || !box->isVisible())
            return;
        m_answered = box;
        SeenMessage seen;
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.informative = box->informativeText();
        seen.icon = box->icon();
        if (box->defaultButton() != nullptr)
            seen.default_button = box->defaultButton()->text();
        QAbstractButton* target = nullptr;
        const Answer answer = m_answers.isEmpty() ? Answer{} : m_answers.takeFirst();
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons.append(button->text());
            if (!answer.button.isEmpty() && button->text() == answer.button)
                target = button;
        }
        seen.buttons.sort();
        m_seen.append(seen);
        if (answer.before)
            answer.before(box);
        if (target != nullptr)
            target->click();
        else
            box->reject();
    }

    QTimer m_timer;
    QList<Answer> m_answers;
    QList<SeenMessage> m_seen;
    QPointer<QMessageBox> m_answered;
};

} // namespace vantorelle::testing
