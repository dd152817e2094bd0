// The bills a writer saves one after another in the store's tests, the same in the test and in
// the probe process: step n changes the bill of step n - 1 in one of the ways the window does
// (a line inserted, replaced, removed, forty pasted, the options and a rate, a name with line
// breaks and quotes), so the bill after any step is known from its number alone.
#pragma once

#include "core/BillCalc.h"

#include <string>
#include <vector>

inline void billStep(BillCalc::Bill& bill, long n)
{
    using BillCalc::Category;
    const std::size_t size = bill.size();
    const std::string number = std::to_string(n);
    switch (n % 6) {
    case 0:
        bill.insert(static_cast<std::size_t>(n * 7) % (size + 1),
                    {"品 " + number, std::to_string(n % 1000), "1", static_cast<Category>(n % 3)});
        break;
    case 1:
        if (size > 0)
            bill.replace(static_cast<std::size_t>(n * 13) % size, {"替 " + number, "¥" + number, "2", Category::Keigen});
        break;
    case 2:
        if (size > 2)
            bill.remove(static_cast<std::size_t>(n * 5) % size);
        break;
    case 3:
        bill.setRounding(static_cast<BillCalc::Rounding>(n % 3));
        bill.setPrices(n / 6 % 2 ? BillCalc::Prices::Zeikomi : BillCalc::Prices::Zeinuki);
        bill.setRate(Category::Keigen, std::to_string(n % 20));
        break;
    case 4: {
        std::vector<BillCalc::Line> pasted;
        for (int i = 0; i < 40; ++i)
            pasted.push_back({"貼 " + number + "-" + std::to_string(i), std::to_string(i * 10), "0.5",
                              static_cast<Category>(i % 3)});
        bill.insertLines(size / 2, std::move(pasted));
        break;
    }
    default:
        bill.insert(size, {"改行\r\nと \"引用符\", " + number, "1,000", "", Category::Taishogai});
        break;
    }
}

// The bill after steps first to last, from `bill`.
inline void billSteps(BillCalc::Bill& bill, long first, long last)
{
    for (long n = first; n <= last; ++n)
        billStep(bill, n);
}
