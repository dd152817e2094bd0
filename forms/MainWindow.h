// MainWindow: the main window "Kalvena" and the program's life.
//
// The price field, the calculate button, the direction and rounding options, the result and
// tax fields, the rate line and the menus that open the other windows. Its load handler
// restores the last run from the settings; closing it saves its position and ends the program.
// The calculate command itself is TaxCalc. The main window ties the other windows to itself as
// each is created (connectWindows): the pad's (NumberPad) keys edit the price field and run
// calculate(), a rate chosen in the rate dialog (TaxRateDialog) sets the rate line and the results
// follow it, and the side windows (MiniCalculator, NumberPad, BillForm) are placed by this window's place.
// No other window knows this one.
#pragma once

#include "settings/SettingsStore.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/Help.h"

class QAction;
class QRadioButton;
struct DirectionTexts;

class MainWindow : public toolkit::Form {
    Q_OBJECT
public:
    MainWindow();

    // Startup: position, direction, rounding, rate line and remembered amounts.
    void load();
    // The calculate command, run by the button, Enter, the menu, Ctrl+K and the pad. Returns
    // whether it wrote new results.
    bool calculate();
    // "現在の税率は、" + rate + "%です。", centred on the window.
    void setRateLine(const QString& rate);
    // A rate confirmed in the rate dialog: the rate line shows it and the results shown are
    // computed at it, as after another direction or rounding, and announced.
    void rateChosen(const QString& rate);
    // The pad's prompt for the selected direction.
    QString padPrompt() const;
    // The pad's keys on the price field, written by code: the field's change rule applies, its
    // key filter does not. After ← and AC a screen reader hears, from `heardIn` (the pad), what
    // the field holds: "税抜価格 10", or 空; ← on the empty field beeps.
    void typeDigit(const QString& digit);
    void eraseDigit(QWidget* heardIn);
    void clearPrice(QWidget* heardIn);

    toolkit::TextBox* text1() const { return m_text1; }
    // Saves the places of the main window and the bill window, as on closing, without closing
    // them: when the session ends.
    void savePlaces();

signals:
    // Another direction was selected: the pad's prompt for it, "税込価格の入力".
    void padPromptChanged(const QString& prompt);

protected:
    bool event(QEvent* event) override;
    void unloadHandler() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The rules by which the windows this one opens are tied to it, set for each kind once.
    void connectWindows();
    // What a side window opens beside: this window, its screen, the pad and the mini
    // calculator where they are open.
    toolkit::Surroundings sideWindowSurroundings() const;
    void sayPrice(QWidget* heardIn);
    bool text1KeyPress(QChar c);
    void text1Change();
    void text1DblClick();
    void option1Click();
    void option2Click();
    void option3Click();
    void option4Click();
    void toggleAmountMemory();
    void optionChosen();
    void setDirectionLabels(const DirectionTexts& texts);
    void setAmounts(const QString& text1, const QString& text2, const QString& text3);
    void restoreAmounts(); // the remembered amounts into the three fields
    bool amountMemoryOn() const;

    // The click rules' saves while loading, written once the window is on the screen.
    void saveChoice(Key key, const QString& value);
    void saveLoadChoices();
    QList<QPair<Key, QString>> m_loadSaves;
    bool m_loading = false;

    SettingsStore m_store;
    toolkit::TextBox* m_text1;
    toolkit::TextBox* m_text2;
    toolkit::TextBox* m_text3;
    toolkit::Label* m_label1; // the price field's label
    toolkit::Label* m_label3; // the result field's label
    toolkit::Label* m_label8; // the rate line
    QRadioButton* m_option1;
    QRadioButton* m_option2;
    QRadioButton* m_option3;
    QRadioButton* m_option4;
    QAction* m_jidokin;
    toolkit::HelpService* m_help;
};
