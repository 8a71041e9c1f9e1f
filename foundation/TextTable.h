#pragma once
// A fixed table of replaceable texts with built-in defaults (prefix letters,
// message texts that the language files translate). Reads return copies, so
// the table may be replaced while other threads read it.
#include <QString>

#include <array>
#include <mutex>

namespace jx::foundation {

template <std::size_t N>
class TTextTable {
public:
    explicit TTextTable(const std::array<QString, N>& Defaults) : FDefaults(Defaults), FTexts(Defaults) {}

    QString Get(int Index) const
    {
        if (Index < 0 || std::size_t(Index) >= N)
            return {};
        std::lock_guard<std::mutex> L(FTextsLock);
        return FTexts[Index];
    }
    void Set(int Index, const QString& Text)
    {
        if (Index < 0 || std::size_t(Index) >= N)
            return;
        std::lock_guard<std::mutex> L(FTextsLock);
        FTexts[Index] = Text;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> L(FTextsLock);
        FTexts = FDefaults;
    }

private:
    const std::array<QString, N> FDefaults;
    std::array<QString, N> FTexts;
    mutable std::mutex FTextsLock;
};

} // namespace jx::foundation
