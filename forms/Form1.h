// Form1: the main window "Kalvena" and the program's life.
//
// The price field, the calculate button, the direction and rounding options, the result and
// tax fields, the rate line and the menus that open the other windows. Its load handler
// restores the last run from the settings; closing it saves its position and ends the program.
// The calculate command itself is TaxCalc; the pad (Form7) types into the price field and runs
// calculate(); the rate dialog (Form9) sets the rate, and the results follow it.
#pragma once

#include "Controls.h"
#include "Form.h"
#include "Help.h"
#include "SettingsStore.h"

class QAction;
class QRadioButton;
struct DirectionTexts;

class Form1 : public toolkit::Form {
    Q_OBJECT
public:
    Form1();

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

    toolkit::TextBox* text1() const { return m_text1; }
    // Saves the places of the main window and the bill window, as on closing, without closing
    // them: when the session ends.
    void savePlaces();

protected:
    bool event(QEvent* event) override;
    void unloadHandler() override;

private:
    bool text1KeyPress(QChar c);
    void text1Change();
    void text1DblClick();
    void option1Click();
    void option2Click();
    void option3Click();
    void option4Click();
    void jidokinClick();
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
    QRadioButton* m_option1;
    QRadioButton* m_option3;
    QAction* m_jidokin;
    toolkit::HelpService* m_help;
};
