// Rounding: how a figure is brought to whole yen, the one vocabulary of the main window's
// calculation (TaxCalc), the bill (BillCalc) and the bill's files (BillCsv).
//
// Each computation says in its own comment how it applies the value to a negative figure. The
// main window offers only Shishagonyu and Kirisute; the stored setting's values for them
// ("4sha5nyu", "Kirisute") are mapped to this enum in the settings layer (SettingValue), and
// the bill's file words (切り捨て, 四捨五入, 切り上げ) in BillCsv. The order is fixed: the bill
// window's option buttons follow it.
#pragma once

enum class Rounding {
    Kirisute,    // truncate
    Shishagonyu, // round half up
    Kiriage,     // round up
};
