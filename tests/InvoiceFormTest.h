// What the document window tests share: the bill window opened as its user opens it, lines
// typed into its table, and the modal dialogs of the ファイル menu driven while they wait.
#pragma once

#include "settings/IssuerProfile.h"
#include "tests/FormTest.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>

class InvoiceFormTest : public FormTest {
protected:
    BillForm& openBill()
    {
        MainWindow& main = toolkit::Instance<MainWindow>::existing() ? *toolkit::Instance<MainWindow>::existing() : startMain();
        QApplication::setActiveWindow(&main);
        QTest::keyClick(main.text1(), Qt::Key_R, Qt::ControlModifier);
        BillForm* bill = toolkit::Instance<BillForm>::existing();
        if (!bill)
            qFatal("the bill window did not open");
        QApplication::setActiveWindow(bill);
        if (!QTest::qWaitForWindowActive(bill))
            qWarning("bill window not active");
        return *bill;
    }

    // Each cell typed as a keyboard types it, to whatever has the focus (the first key opens
    // the cell's editor, which takes the rest), Enter after each.
    static void enterCells(const QStringList& cells)
    {
        for (const QString& cell : cells) {
            for (QChar c : cell)
                typeText(QApplication::focusWidget(), QString(c));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
    }

    // 書類の設定: the recipient, so that the document lacks nothing.
    static bool setRecipient(BillForm& bill, const QString& recipient)
    {
        return inDialog<QDialog>(bill, "shoruisettei", [&](QDialog& dialog) {
            auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("atena"));
            field->selectAll();
            typeText(field, recipient);
            pressOk(dialog);
        });
    }

    // Triggers the menu item and runs `steps` on the modal dialog of type T it opens; false
    // when no such dialog opened.
    template <class T>
    static bool inDialog(BillForm& bill, const char* menuItem, const std::function<void(T&)>& steps)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            ran = true;
            const QPointer<T> guard(dialog);
            const DialogWatch::Answering answering(dialog);
            steps(*dialog);
            if (guard && guard->isVisible())
                guard->reject();
        });
        toolkit::find<QAction>(&bill, menuItem)->trigger();
        return ran;
    }

    static void pressOk(QDialog& dialog)
    {
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }

    static void saveProfile()
    {
        IssuerProfile::save({"かるべな商店", "T7000012050002", "東京都千代田区霞が関3-1-1", "03-0000-0000",
                             "かるべな銀行 本店 普通 1234567"});
    }
};
