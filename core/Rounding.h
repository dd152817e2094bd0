// Rounding: how a figure is brought to whole yen, the one vocabulary of the main window's
// calculation (TaxCalc), the bill (BillCalc) and the bill's files (BillCsv).
//
// How a rounding treats a negative figure is chosen with it, by name, where each computation
// rounds (Exact::Negatives: by its magnitude in the bill, on the signed value in the main
// window), and said in that computation's own comment. The main window offers only Shishagonyu
// and Kirisute; the stored setting's values for them ("4sha5nyu", "Kirisute") are mapped to
// this enum in the settings layer (SettingValue), and the bill's file words (切り捨て, 四捨五入,
// 切り上げ) in BillCsv. The order is fixed: the bill window's option buttons follow it.
#pragma once

enum class Rounding {
    Kirisute,    // truncate
    Shishagonyu, // round half up
    Kiriage,     // round up
};
