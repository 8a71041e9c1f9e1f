/*
 * Simulates a GPIB bus in memory: command strings are split into tokens and run in order, data
 * bytes go one by one to the addressed device models, and replies come from the front of a model's
 * queue. Addressing outlives a call, so TArray and RArray depend on what earlier calls set up. The
 * board's public methods hold the bus lock throughout and its private helpers expect it held; the
 * lock is not recursive, so a model's MessageReceived must not call the board. The calibrator
 * model at the end turns complete lines into function, value, frequency and output state.
 */
#include "platform/GpibSim.h"

#include <algorithm>

namespace jx::platform {

// ---- device model ---------------------------------------------------------

void TSimGpibDevice::Deliver()
{
    // Logged before the hook runs, so Messages() also holds lines the model refuses. The hook gets
    // a reference to the buffer itself, which is why clearing comes last.
    FMessages.append(FInBuf);
    MessageReceived(FInBuf);
    FInBuf.clear();
}

// FJustEnded keeps a two-byte terminator from counting as two messages. For "AB", CR, LF with EOI
// on the LF, the CR delivers "AB" and the LF finds an empty buffer with the flag set, so no empty
// message follows. The next ordinary byte resets the flag.
void TSimGpibDevice::Listen(char Byte, bool EOI)
{
    if (Byte == '\n' || Byte == '\r') {
        if (!FInBuf.isEmpty())
            Deliver();
        else if (EOI && !FJustEnded)
            Deliver();
        FJustEnded = true;
        return;
    }
    FInBuf.append(Byte);
    FJustEnded = false;
    if (EOI) {
        Deliver();
        FJustEnded = true;
    }
}

void TSimGpibDevice::EndMessage()
{
    Deliver();
    FJustEnded = true;
}

// ---- board ----------------------------------------------------------------

TSimGpibBoard::TSimGpibBoard() = default;

// A second model at the same address replaces the first.
void TSimGpibBoard::AddDevice(int Address, TSimGpibDevice* Device)
{
    std::lock_guard l(FBusLock);
    FDevices.insert(Address, Device);
}

// The address may still be in FListeners afterwards; CanSend then finds no model and reports
// gsError.
void TSimGpibBoard::RemoveDevice(int Address)
{
    std::lock_guard l(FBusLock);
    FDevices.remove(Address);
}

void TSimGpibBoard::SetPort(int BoardNr, uint16_t IOAddress)
{
    std::lock_guard l(FBusLock);
    FIOAddress.insert(BoardNr, IOAddress);
}

void TSimGpibBoard::BoardSelect(int BoardNr)
{
    std::lock_guard l(FBusLock);
    FSelected = BoardNr;
}

void TSimGpibBoard::SetTimeOut(uint16_t Milliseconds)
{
    std::lock_guard l(FBusLock);
    FTimeOut = Milliseconds;
    FTimeOuts.append(Milliseconds);
}

// Drops the addressing: until it is set up again, TArray and RArray return gsError.
void TSimGpibBoard::Initialize(int OwnAddress, int Mode)
{
    std::lock_guard l(FBusLock);
    FOwnAddress = OwnAddress;
    FMode = Mode;
    FListeners.clear();
    FTalker = -1;
    FBoardTalks = FBoardListens = false;
}

// Two passes let a missing listener outrank a stalled one whatever the order: with 3 failing and 5
// absent the result is gsError, not gsTimeOut. The first pass also proves that each listener has a
// model, which the second pass and the send helpers rely on.
int32_t TSimGpibBoard::CanSend() const
{
    if (!FBoardTalks || FListeners.isEmpty())
        return gsError;
    for (int a : FListeners) {
        TSimGpibDevice* d = DeviceAt(a);
        if (!d || d->Mode() == sdAbsent)
            return gsError;  // nobody takes the bytes
    }
    for (int a : FListeners)
        if (DeviceAt(a)->Mode() == sdFailing)
            return gsTimeOut;
    return gsOk;
}

// Call only after CanSend gave gsOk under the same lock, since the models are used without a null
// test.
void TSimGpibBoard::SendByte(char Byte, bool EOI)
{
    FLastData.append(Byte);
    FLastEOI = FLastEOI || EOI;
    for (int a : FListeners)
        DeviceAt(a)->Listen(Byte, EOI);
}

void TSimGpibBoard::SendEnd()
{
    FLastEOI = true;
    for (int a : FListeners)
        DeviceAt(a)->EndMessage();
}

namespace {

enum TTokKind { tkWord, tkNumber, tkText, tkBad };
struct TTok {
    // Words are stored in upper case, texts byte for byte; Number has a meaning for tkNumber only.
    TTokKind Kind;
    QByteArray Text;
    int Number = 0;
};

// Splits a command string into words, numbers and quoted texts ('' inside
// a text stands for one apostrophe).
QList<TTok> Tokens(const QByteArray& S)
{
    QList<TTok> out;
    int i = 0;
    const int n = int(S.size());
    while (i < n) {
        char c = S[i];
        if (c == ' ' || c == '\t' || c == ',') {
            ++i;
            continue;
        }
        if (c == '\'') {
            QByteArray t;
            ++i;
            bool closed = false;
            while (i < n) {
                if (S[i] == '\'') {
                    if (i + 1 < n && S[i + 1] == '\'') {
                        t.append('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                t.append(S[i++]);
            }
            // A text whose closing apostrophe is missing becomes tkBad, which makes Transmit stop
            // with gsError.
            out.append({closed ? tkText : tkBad, t});
            continue;
        }
        int j = i;
        // An apostrophe also ends a bare word, so DATA'x' splits into DATA and the text x.
        while (j < n && S[j] != ' ' && S[j] != '\t' && S[j] != ',' && S[j] != '\'')
            ++j;
        QByteArray w = S.mid(i, j - i);
        i = j;
        bool ok = false;
        int v = w.toInt(&ok);
        // toInt accepts a sign, but byte codes and addresses have none. "-1" therefore becomes a
        // word, which Transmit rejects.
        if (ok && !w.startsWith('+') && !w.startsWith('-'))
            out.append({tkNumber, w, v});
        else
            out.append({tkWord, w.toUpper()});
    }
    return out;
}

} // namespace

// Tokens take effect as they are reached, and an error stops the run without undoing earlier ones.
// "UNL UNT MTA LISTEN 3 DATA 'x' 13" clears the old addressing, makes the board talker and 3 the
// listener, checks that 3 can receive, then sends x and CR, so the model gets the message "x".
void TSimGpibBoard::Transmit(const QByteArray& Command, int32_t& Status)
{
    std::lock_guard l(FBusLock);
    FCommands.append(Command);
    FLastData.clear();
    FLastEOI = false;
    Status = gsOk;
    if (!FBoardPresent) {
        Status = gsError;
        return;
    }
    const QList<TTok> toks = Tokens(Command);
    bool inData = false;
    bool eoiNext = false;
    for (qsizetype k = 0; k < toks.size(); ++k) {
        const TTok& t = toks[k];
        if (t.Kind == tkBad) {
            Status = gsError;
            return;
        }
        if (inData && (t.Kind == tkText || t.Kind == tkNumber)) {
            if (t.Kind == tkNumber) {
                // Only the upper bound needs a test, because tokens with a minus sign never become
                // numbers.
                if (t.Number > 255) {
                    Status = gsError;
                    return;
                }
                SendByte(char(t.Number), eoiNext);
                eoiNext = false;
            } else {
                // EOI belongs to the last byte of the text: after EOI, 'AB' sends A without it and
                // B with it.
                for (qsizetype b = 0; b < t.Text.size(); ++b) {
                    bool last = b + 1 == t.Text.size();
                    SendByte(t.Text[b], eoiNext && last);
                }
                // An empty text sends no byte, so a pending EOI waits for the next one.
                if (!t.Text.isEmpty())
                    eoiNext = false;
            }
            continue;
        }
        if (inData && t.Kind == tkWord && t.Text == "EOI") {
            eoiNext = true;
            continue;
        }
        if (inData && t.Kind == tkWord && t.Text == "END") {
            SendEnd();
            eoiNext = false;
            continue;
        }
        if (t.Kind != tkWord) {
            Status = gsError;  // a number or text outside DATA
            return;
        }
        if (inData && eoiNext) {
            Status = gsError;  // EOI without a byte after it
            return;
        }
        // Other command words end the data phase; more data needs a new DATA and so a new CanSend.
        inData = false;
        const QByteArray& w = t.Text;
        if (w == "REN") {
            FREN = true;
        } else if (w == "UNL") {
            FListeners.clear();
            FBoardListens = false;
        } else if (w == "UNT") {
            FTalker = -1;
            FBoardTalks = false;
        } else if (w == "MTA") {
            FTalker = -1;
            FBoardTalks = true;
        } else if (w == "MLA") {
            FBoardListens = true;
        } else if (w == "LISTEN" || w == "TALK") {
            bool any = false;
            // Takes all numbers that follow and moves k past them. "LISTEN 3 5" adds both, while
            // after TALK the last number wins.
            while (k + 1 < toks.size() && toks[k + 1].Kind == tkNumber) {
                int a = toks[++k].Number;
                // Primary addresses run from 0 to 30. Addresses handled before the bad one stay in
                // force.
                if (a > 30) {
                    Status = gsError;
                    return;
                }
                any = true;
                if (w == "LISTEN") {
                    if (!FListeners.contains(a))
                        FListeners.append(a);
                    // A device goes remote only if REN is already on when it is addressed, so REN
                    // must come before LISTEN.
                    if (TSimGpibDevice* d = DeviceAt(a); d && FREN && d->Mode() != sdAbsent)
                        d->FRemote = true;
                } else {
                    FTalker = a;
                    FBoardTalks = false;
                }
            }
            if (!any) {
                Status = gsError;
                return;
            }
        } else if (w == "GTL") {
            // Go to local for the listeners addressed so far and those that follow.
            for (int a : FListeners)
                if (TSimGpibDevice* d = DeviceAt(a))
                    d->FRemote = false;
            // Listeners addressed later in the same string go local too.
            for (qsizetype m = k + 1; m + 1 < toks.size(); ++m)
                if (toks[m].Kind == tkWord && toks[m].Text == "LISTEN")
                    for (qsizetype q = m + 1; q < toks.size() && toks[q].Kind == tkNumber; ++q)
                        if (TSimGpibDevice* d = DeviceAt(toks[q].Number))
                            d->FRemote = false;
            // No remote-enable after a go-to-local in the same string.
            FREN = false;
        } else if (w == "DATA") {
            // One check covers the whole data phase, because the words that change the listeners
            // or the talker also end it.
            Status = CanSend();
            if (Status != gsOk)
                return;
            inData = true;
        } else {
            Status = gsError;  // unknown word
            return;
        }
    }
    // A trailing EOI found no byte to go with. Data sent before it has already reached the models.
    if (eoiNext)
        Status = gsError;
}

void TSimGpibBoard::ReadFrom(TSimGpibDevice* Device, char* Buffer, uint16_t MaxCount, uint8_t StopByte,
                             uint16_t& Received, bool& SawEOI, int32_t& Status)
{
    Received = 0;
    SawEOI = false;
    // A silent device ends here as well, even with replies queued; they stay queued for when its
    // mode is sdPresent again.
    if (!Device || Device->Mode() != sdPresent || Device->FReplies.isEmpty()) {
        Status = gsTimeOut;
        return;
    }
    QByteArray& msg = Device->FReplies.first();
    qsizetype used = 0;
    bool stopped = false;
    // used counts bytes taken from the message, Received those stored; they differ by one when the
    // stop byte is hit, as it is consumed but not stored. With reply "12", CR, LF and stop byte
    // 10, three bytes are stored and four used, so the message is finished. With MaxCount 2, CR
    // and LF remain for the next read.
    while (used < msg.size() && Received < MaxCount) {
        char c = msg[used++];
        if (StopByte != 0 && uint8_t(c) == StopByte) {
            stopped = true;
            break;
        }
        Buffer[Received++] = c;
    }
    (void)stopped;
    // Also true for an empty reply, which is removed and gives gsOk with 0 bytes.
    if (used >= msg.size()) {
        // The last byte of a message comes with EOI.
        Device->FReplies.removeFirst();
        SawEOI = true;
    } else {
        msg.remove(0, used);
    }
    Status = gsOk;
}

// Replaces the addressing left by Transmit, so sending afterwards needs MTA and LISTEN again. A
// rejected address leaves the addressing untouched.
void TSimGpibBoard::Enter(char* Buffer, uint16_t MaxCount, uint16_t& Received, int Address, int32_t& Status)
{
    std::lock_guard l(FBusLock);
    Received = 0;
    if (!FBoardPresent || Address < 0 || Address > 30) {
        Status = gsError;
        return;
    }
    // The board addresses the device as talker and itself as listener.
    FListeners.clear();
    FBoardListens = true;
    FBoardTalks = false;
    FTalker = Address;
    bool eoi = false;
    ReadFrom(DeviceAt(Address), Buffer, MaxCount, FInputEOS, Received, eoi, Status);
}

void TSimGpibBoard::TArray(const char* Buffer, uint16_t Count, bool EOI, int32_t& Status)
{
    std::lock_guard l(FBusLock);
    FLastData.clear();
    FLastEOI = false;
    Status = FBoardPresent ? CanSend() : gsError;
    if (Status != gsOk)
        return;
    for (uint16_t i = 0; i < Count; ++i)
        SendByte(Buffer[i], EOI && i + 1 == Count);
    // With no byte to carry it, EOI goes out alone and ends the message the listeners have in
    // hand.
    if (EOI && Count == 0)
        SendEnd();
}

void TSimGpibBoard::RArray(char* Buffer, uint16_t Count, uint16_t& Received, int32_t& Status)
{
    std::lock_guard l(FBusLock);
    Received = 0;
    if (!FBoardPresent || FTalker < 0) {
        Status = gsError;
        return;
    }
    bool eoi = false;
    // Stop byte 0 turns terminator matching off, so CR and LF arrive as data. A 5-byte reply read
    // with Count 3 gives gsOk and 3 bytes, then gsEnd and 2.
    ReadFrom(DeviceAt(FTalker), Buffer, Count, 0, Received, eoi, Status);
    if (Status == gsOk && eoi)
        Status = gsEnd;
}

void TSimGpibBoard::SPoll(int Address, uint8_t& PollByte, int32_t& Status)
{
    std::lock_guard l(FBusLock);
    PollByte = 0;
    if (!FBoardPresent) {
        Status = gsError;
        return;
    }
    TSimGpibDevice* d = DeviceAt(Address);
    // A silent device still answers a poll; only its talking is suppressed.
    if (!d || d->Mode() == sdAbsent || d->Mode() == sdFailing) {
        Status = gsTimeOut;
        return;
    }
    PollByte = d->PollByte();
    Status = gsOk;
}

void TSimGpibBoard::SetOutputEOS(uint8_t First, uint8_t Second)
{
    std::lock_guard l(FBusLock);
    FOutputEOS = QByteArray();
    // Zero bytes are left out: (13, 0) stores CR alone and (0, 0) stores nothing.
    if (First)
        FOutputEOS.append(char(First));
    if (Second)
        FOutputEOS.append(char(Second));
}

void TSimGpibBoard::SetInputEOS(uint8_t Byte)
{
    std::lock_guard l(FBusLock);
    FInputEOS = Byte;
}

bool TSimGpibBoard::ListenerPresent(int Address)
{
    std::lock_guard l(FBusLock);
    TSimGpibDevice* d = DeviceAt(Address);
    // Silent and failing devices count as present, so a true result does not promise that a
    // transfer will work.
    return FBoardPresent && d && d->Mode() != sdAbsent;
}

int TSimGpibBoard::BoardPresent()
{
    std::lock_guard l(FBusLock);
    return FBoardPresent ? 1 : 0;
}

void TSimGpibBoard::PortOut(uint16_t Port, uint16_t Value)
{
    std::lock_guard l(FBusLock);
    FPorts.insert(Port, Value);
}

uint16_t TSimGpibBoard::PortIn(uint16_t Port)
{
    std::lock_guard l(FBusLock);
    // Reads back the last value PortOut wrote to this port, or 0 if there was none; SPoll does not
    // change it.
    return FPorts.value(Port, 0);
}

// ---- calibrator model -------------------------------------------------------

namespace {
// The length of the decimal number a calibrator line's value starts with: an
// optional sign, digits with an optional "." and more digits (or "." and
// digits), an optional exponent whose "e" counts only with digits behind it.
// 0 when the text does not start with such a number.
qsizetype NumberLength(QStringView AText)
{
    const qsizetype N = AText.size();
    auto Digits = [&](qsizetype At) {
        qsizetype E = At;
        while (E < N && AText[E] >= u'0' && AText[E] <= u'9')
            ++E;
        return E - At;
    };
    qsizetype I = 0;
    if (I < N && (AText[I] == u'+' || AText[I] == u'-'))
        ++I;
    const qsizetype Whole = Digits(I);
    I += Whole;
    if (I < N && AText[I] == u'.') {
        const qsizetype Frac = Digits(I + 1);
        // A lone "." is no number, but "5." (length 2) and ".5" are.
        if (Whole == 0 && Frac == 0)
            return 0;
        I += 1 + Frac;
    } else if (Whole == 0) {
        return 0;
    }
    if (I < N && (AText[I] == u'e' || AText[I] == u'E')) {
        qsizetype E = I + 1;
        if (E < N && (AText[E] == u'+' || AText[E] == u'-'))
            ++E;
        // Without digits the "e" stays outside the number: "1e=" gives 1, and the caller then
        // finds "e" where it expects "=" and refuses the line.
        if (const qsizetype Exp = Digits(E); Exp > 0)
            I = E + Exp;
    }
    return I;
}
} // namespace

// Deliver passes the line without CR or LF. Forms are tried in turn and state changes only once a
// whole line has matched; what matches none ends in FRefused.
void TSimDatron4700::MessageReceived(const QByteArray& Message)
{
    const QString s = QString::fromLatin1(Message);
    if (s == QLatin1String("O0=")) {
        FOutputOn = false;
        return;
    }
    if (s == QLatin1String("O1=")) {
        FOutputOn = true;
        return;
    }
    // "F<function 0..3>R0M<value>=": function and value.
    if (s.size() > 6 && s.startsWith(u'F') && s[1] >= u'0' && s[1] <= u'3' && QStringView(s).mid(2, 3) == u"R0M") {
        const QStringView Value = QStringView(s).mid(5);
        const qsizetype L = NumberLength(Value);
        bool ok = false;
        // The number must be followed by "=" and nothing else. "F3R0M1.5=" leaves "1.5=", L is 3
        // and the "=" at index 3 is the last character, so AC current 1.5 is set.
        const double v = L > 0 && L + 1 == Value.size() && Value[L] == u'=' ? Value.left(L).toDouble(&ok) : 0.0;
        if (ok) {
            FFunction = TFunction(s[1].unicode() - u'0');
            FValue = v;
            return;
        }
    }
    // "H<1 to 9 digits>=": the frequency.
    if (s.size() >= 3 && s.size() <= 11 && s.startsWith(u'H') && s.endsWith(u'=')) {
        // The size limits 3 and 11 allow for "H" and "=", leaving 1 to 9 digits. The lower one
        // matters because all_of is true for an empty range, so "H=" would otherwise set 0.
        const QStringView Digits = QStringView(s).mid(1, s.size() - 2);
        if (std::all_of(Digits.begin(), Digits.end(), [](QChar C) { return C >= u'0' && C <= u'9'; })) {
            FFrequency = Digits.toDouble();
            return;
        }
    }
    FRefused.append(Message);
}

} // namespace jx::platform
