// What the window tests share: a settings folder of their own on disk, recorded message boxes
// and beeps, and the program's windows torn down after each test as the program's end does.
#pragma once

#include "BillStore.h"
#include "Controls.h"
#include "Form.h"
#include "Form1.h"
#include "Services.h"
#include "SettingsStore.h"

#include <QtTest>

#include <memory>

class FormTest : public QObject {
protected:
    // A fresh, empty settings and data folder and no windows.
    void freshStore()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        SettingsStore::setUserFolder(m_dir->path());
        BillStore::setUserFolder(m_dir->path());
        m_recorder = std::make_unique<toolkit::testing::Recorder>();
    }

    void closeAll()
    {
        toolkit::end();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_recorder.reset();
    }

    // The settings file as a user might have edited it.
    void writeSettingsFile(const QByteArray& content)
    {
        QDir().mkpath(m_dir->path() + QStringLiteral("/Morvel"));
        QFile file(m_dir->path() + QStringLiteral("/Morvel/Morvel.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The main window as the program starts it: created, loaded, shown and active.
    Form1& startMain()
    {
        Form1& main = toolkit::Instance<Form1>::get();
        main.show();
        QApplication::setActiveWindow(&main);
        if (!QTest::qWaitForWindowActive(&main))
            qWarning("main window not active");
        return main;
    }

    // Types the text key by key, as a keyboard delivers it (any characters, not only ASCII);
    // "^" presses Home.
    static void typeText(QWidget* widget, const QString& text)
    {
        for (QChar c : text) {
            if (c == QLatin1Char('^'))
                QTest::keyClick(widget, Qt::Key_Home);
            else if (c.unicode() < 128)
                QTest::keyClicks(widget, QString(c));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    template <class T = QWidget>
    static T* control(const QObject* form, const char* name, int index = -1)
    {
        T* widget = toolkit::find<T>(form, name, index);
        if (!widget)
            qFatal("no control %s(%d)", name, index);
        return widget;
    }

    static void click(const QObject* form, const char* name, int index = -1)
    {
        QTest::mouseClick(control<QPushButton>(form, name, index), Qt::LeftButton);
    }

    static QString text(const QObject* form, const char* name)
    {
        return control<QLineEdit>(form, name)->text();
    }

    int beeps() const { return m_recorder->beeps; }
    const QList<toolkit::testing::Message>& messages() const { return m_recorder->messages; }
    const QList<QPair<QString, QString>>& announced() const { return m_recorder->announced; }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<toolkit::testing::Recorder> m_recorder;
};
