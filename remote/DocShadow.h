#pragma once
// What the remote's document commands know of the test document while the main thread,
// which owns it, is busy: the state it last reported, with the effect of the settings queued
// to it since. Each entry carries the number of the command that wrote it, so that the main
// thread's answer to an earlier command never overwrites the effect of a later setting.
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace jx::remote {

class TDocShadow {
public:
    // Keys besides the element names.
    static constexpr const char* cDocument = "*Document"; // "1": a test document is open
    static constexpr const char* cFile = "*File";         // its file name
    static constexpr const char* cCorrValid = "*CorrValid"; // "1": the correction factor is valid
    static QString InsulationKey(const QString& AName) { return QStringLiteral("*Insulation:") + AName; }

    uint64_t Next()
    {
        std::lock_guard<std::mutex> L(FShadowLock);
        return ++FTicket;
    }
    void Note(const QString& AKey, const QString& AText, uint64_t ATicket)
    {
        std::lock_guard<std::mutex> L(FShadowLock);
        auto& E = FEntries[AKey];
        if (E.Ticket <= ATicket)
            E = {AText, ATicket};
    }
    // False when nothing is known of AKey.
    bool Get(const QString& AKey, QString& AText) const
    {
        std::lock_guard<std::mutex> L(FShadowLock);
        const auto It = FEntries.find(AKey);
        if (It == FEntries.end())
            return false;
        AText = It->second.Text;
        return true;
    }
    // A refusal the main thread finds after its line was answered: only its register bits.
    void SetLateRefusal(std::function<void(uint16_t)> AReport)
    {
        std::lock_guard<std::mutex> L(FShadowLock);
        FReport = std::move(AReport);
    }
    void RefuseLate(uint16_t ADDRBits)
    {
        std::lock_guard<std::mutex> L(FShadowLock);
        if (FReport)
            FReport(ADDRBits);
    }

private:
    struct TEntry {
        QString Text;
        uint64_t Ticket = 0;
    };
    mutable std::mutex FShadowLock;
    std::map<QString, TEntry> FEntries;
    uint64_t FTicket = 0;
    std::function<void(uint16_t)> FReport;
};

// One piece of document work handed to the main thread, and whether its line still waits
// for it: the line waits a short time, then is answered, and the work either goes on later
// (in order) or, when the line was refused meanwhile, does nothing.
class TDocCall {
public:
    enum TLeave { lvDone, lvLater, lvCancelled };
    // The main thread, before the work: False when the line was refused without it.
    bool Begin()
    {
        std::lock_guard<std::mutex> L(FShadowLock);
        FStarted = !FCancelled;
        return FStarted;
    }
    // The main thread, after the work: True when the line was answered without it.
    bool Finish()
    {
        std::lock_guard<std::mutex> L(FShadowLock);
        FDone = true;
        return FLeft;
    }
    // The line's thread, when its wait has ended without the work's end: lvDone when the
    // work has ended meanwhile after all; otherwise, with ACancel, the work will do nothing
    // (it has not begun), else it goes on later.
    TLeave Leave(bool ACancel)
    {
        std::lock_guard<std::mutex> L(FShadowLock);
        if (FDone)
            return lvDone;
        FLeft = true;
        if (ACancel && !FStarted) {
            FCancelled = true;
            return lvCancelled;
        }
        return lvLater;
    }

private:
    std::mutex FShadowLock;
    bool FStarted = false, FDone = false, FLeft = false, FCancelled = false;
};

} // namespace jx::remote
