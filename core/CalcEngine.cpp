/*
 * Carries a calculation on two texts, the entry and the running value, joined by the pending
 * operator. fold() does the arithmetic for both keys that need it: operatorKey() stores the result
 * as the running value and empties the entry, while equals() puts it in the entry. Results become
 * text again after a fold, so the next step reads them just as it reads typed digits.
 */
#include "core/CalcEngine.h"

#include "core/NumberText.h"

#include <cmath>

using NumberText::isNumber;
using NumberText::leadingNumber;

void CalcEngine::digit(std::string_view digit) { m_entry += digit; }

bool CalcEngine::point()
{
    if (m_entry.find('.') != std::string::npos)
        return false;
    m_entry += '.';
    return true;
}

bool CalcEngine::backspace()
{
    if (m_entry.empty())
        return false;
    // The last character, not the last byte: a pasted entry may hold any UTF-8 text.
    std::size_t size = m_entry.size() - 1;
    // UTF-8 continuation bytes look like 10xxxxxx; stepping back over them reaches the first byte,
    // so a three-byte "５" goes as a whole.
    while (size > 0 && (static_cast<unsigned char>(m_entry[size]) & 0xC0) == 0x80)
        --size;
    m_entry.resize(size);
    return true;
}

bool CalcEngine::fold(std::string_view code, std::string& result) const
{
    result.clear();
    const double left = leadingNumber(m_running);
    const double right = leadingNumber(m_entry);
    double value = 0;
    if (code == kTasu) {
        value = left + right;
    } else if (code == kHiku) {
        value = left - right;
    } else if (code == kKake) {
        value = left * right;
    } else if (code == kWaru && NumberText::toNumber(m_entry) != 0.0) {
        if (right == 0)
            return false;
        value = left / right;
    } else {
        // With 6 running and 0 entered for kWaru, operatorKey() keeps the 6 and drops the 0, and
        // equals() keeps the 0.
        return true;
    }
    if (!std::isfinite(value))
        return false;
    result = NumberText::numberToText(value);
    return true;
}

bool CalcEngine::operatorKey(std::string_view code)
{
    // Without a number in the entry only the operator changes: 5, kTasu, kKake leaves 5 waiting
    // for kKake.
    if (isNumber(m_entry)) {
        if (m_running.empty()) {
            m_running = m_entry;
        } else {
            std::string result;
            if (!fold(m_pendingOp, result))
                return false;
            if (!result.empty())
                m_running = std::move(result);
        }
        m_entry.clear();
    }
    // Set after the fold, so a refusal keeps the old operator with both its operands.
    m_pendingOp = code;
    return true;
}

bool CalcEngine::equals()
{
    if (!isNumber(m_entry))
        return true;
    std::string result;
    if (!fold(m_pendingOp, result))
        return false;
    if (!result.empty())
        m_entry = std::move(result);
    return true;
}

void CalcEngine::allClear()
{
    // m_pendingOp, m_memory and m_recall are kept.
    m_entry.clear();
    m_running.clear();
}

bool CalcEngine::memoryStore()
{
    if (!isNumber(m_entry))
        return true;
    const auto value = NumberText::toLongInt(m_entry);
    if (!value)
        return false;
    m_memory = *value;
    m_recall = true;
    return true;
}

bool CalcEngine::memoryRecall()
{
    if (!m_recall || !m_entry.empty())
        return false;
    m_entry = NumberText::longToText(m_memory);
    m_recall = false;
    return true;
}

void CalcEngine::entryChanged()
{
    if (m_entry == "+" || m_entry == "-" || m_entry == "*" || m_entry == "/" || m_entry == "D" ||
        m_entry == "d")
        m_entry.clear();
}
