#include "bus/GPTPrinters.h"

#include "platform/TextCodec.h"

#include <QFile>

#include <chrono>

namespace jx::bus {

namespace {

constexpr int cHeaderSize = 128;
constexpr int cMaxDecodedLine = 2501; // bytes of one decoded scan line, all planes

uint16_t Word(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }

pcx_header ParseHeader(const QByteArray& Raw)
{
    const auto* p = reinterpret_cast<const uint8_t*>(Raw.constData());
    pcx_header H;
    H.Signatur = p[0];
    H.Version = p[1];
    H.Encoding = p[2];
    H.BitsPerPixel = p[3];
    H.Xmin = Word(p + 4);
    H.Ymin = Word(p + 6);
    H.Xmax = Word(p + 8);
    H.Ymax = Word(p + 10);
    H.Hdpi = Word(p + 12);
    H.Vdpi = Word(p + 14);
    std::copy(p + 16, p + 64, H.ColorMap);
    H.Reserved = p[64];
    H.Nplanes = p[65];
    H.BytesPerLinePerPlane = Word(p + 66);
    H.PaletteInfo = Word(p + 68);
    H.HscreenSize = Word(p + 70);
    H.VscreenSize = Word(p + 72);
    std::copy(p + 74, p + 128, H.Dummy);
    return H;
}

} // namespace

QByteArray PrinterBytes(const QString& Text)
{
    // Greek letters of the measured values and of the keyboard's special
    // characters; micro has a byte of its own in the code page.
    static const struct {
        char16_t Greek;
        const char* Latin;
    } Fallback[] = {{u'\u03b1', "a"}, {u'\u03b2', "b"}, {u'\u03b3', "g"}, {u'\u03b4', "d"}, {u'\u0394', "D"},
                    {u'\u03b5', "e"}, {u'\u03bc', "\xb5"}, {u'\u03c3', "s"}, {u'\u03c6', "f"}, {u'\u03a6', "F"},
                    {u'\u03c1', "r"}, {u'\u03be', "x"}, {u'\u03c0', "p"}, {u'\u03c4', "t"}, {u'\u03c9', "w"},
                    {u'\u03a9', "Ohm"}, {u'\u2126', "Ohm"}};
    QByteArray Out;
    Out.reserve(Text.size());
    for (const QChar C : Text) {
        bool Lossless = true;
        const QByteArray B = jx::platform::StringToCp1252(QString(C), &Lossless);
        if (Lossless) {
            Out += B;
            continue;
        }
        const char* R = "?";
        for (const auto& F : Fallback)
            if (C.unicode() == F.Greek)
                R = F.Latin;
        Out += R;
    }
    return Out;
}

// ---------------------------------------------------------------- TPCXImage

TPCXImage::TPCXImage(const QString& FileName) : PCXFile(FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) {
        Fail(pcxUnreadable, QStringLiteral("Cannot open picture file \"%1\"").arg(FileName));
        return;
    }
    const QByteArray Raw = F.read(cHeaderSize);
    if (Raw.size() < cHeaderSize) {
        Fail(pcxUnreadable, QStringLiteral("Picture file \"%1\" is too short for a PCX header").arg(FileName));
        return;
    }
    Header = ParseHeader(Raw);
    if (Header.Signatur != 10) {
        Fail(pcxNotPCX, QStringLiteral("\"%1\" is not a PCX file").arg(FileName));
        return;
    }
    QString Why;
    if (!CheckHeader(Header, Why)) {
        Fail(pcxBadHeader, QStringLiteral("PCX file \"%1\": %2").arg(FileName, Why));
        return;
    }
    FData = F.readAll();
}

bool TPCXImage::Fail(TStatus S, const QString& Why)
{
    FStatus = S;
    FError = Why;
    return false;
}

bool TPCXImage::CheckHeader(const pcx_header& H, QString& Why)
{
    if (H.Encoding != 1)
        Why = QStringLiteral("encoding %1 is not run-length encoding").arg(H.Encoding);
    else if (H.BitsPerPixel != 1 && H.BitsPerPixel != 2 && H.BitsPerPixel != 4 && H.BitsPerPixel != 8)
        Why = QStringLiteral("%1 bits per pixel are not supported").arg(H.BitsPerPixel);
    else if (H.Nplanes == 0)
        Why = QStringLiteral("no colour planes");
    else if (H.Xmax < H.Xmin || H.Ymax < H.Ymin)
        Why = QStringLiteral("empty picture window");
    else if ((int(H.Xmax) + 8) / 8 > prn::cMaxPictureLineBytes)
        Why = QStringLiteral("picture wider than the printer line (Xmax %1)").arg(H.Xmax);
    else if (int(H.BytesPerLinePerPlane) * H.Nplanes > cMaxDecodedLine)
        Why = QStringLiteral("scan line of %1 bytes is too long").arg(int(H.BytesPerLinePerPlane) * H.Nplanes);
    else if (int64_t(H.BytesPerLinePerPlane) * 8 < int64_t(int(H.Xmax) - H.Xmin + 1) * H.BitsPerPixel)
        Why = QStringLiteral("scan line of %1 bytes is too short for the width").arg(H.BytesPerLinePerPlane);
    else
        return true;
    return false;
}

int TPCXImage::LineBytes() const
{
    return (int(Header.Xmax) + 8) / 8;
}

bool TPCXImage::BuildLines(QList<QByteArray>& Lines)
{
    Lines.clear();
    if (FStatus != pcxOk)
        return false;
    const pcx_header& H = Header;
    const int L = int(H.BytesPerLinePerPlane) * H.Nplanes;
    const int W = int(H.Xmax) - H.Xmin + 1;
    const int N = LineBytes();
    const auto* Src = reinterpret_cast<const uint8_t*>(FData.constData());
    const qsizetype Size = FData.size();
    qsizetype Pos = 0;
    QByteArray Decoded(L, '\0');
    QList<QByteArray> Out;
    for (int y = H.Ymin; y <= H.Ymax; ++y) {
        // 1. Run-length decoding of one scan line (all planes).
        int Filled = 0;
        while (Filled < L) {
            if (Pos >= Size)
                return Fail(pcxBadData, QStringLiteral("PCX file \"%1\" ends inside scan line %2").arg(PCXFile).arg(y));
            const uint8_t B = Src[Pos++];
            if (B < 192) {
                Decoded[Filled++] = char(B);
                continue;
            }
            const int Count = B - 192;
            if (Pos >= Size)
                return Fail(pcxBadData, QStringLiteral("PCX file \"%1\" ends inside a run").arg(PCXFile));
            const char V = char(Src[Pos++]);
            if (Filled + Count > L)
                return Fail(pcxBadData, QStringLiteral("PCX file \"%1\": run crosses the end of scan line %2").arg(PCXFile).arg(y));
            std::fill_n(Decoded.data() + Filled, Count, V);
            Filled += Count;
        }
        // 2./3. Dots of the printer line; only 1-bit pictures produce dots.
        QByteArray Line(3 + N, '\0');
        Line[0] = prn::ESC;
        Line[1] = 'g';
        Line[2] = char(uint8_t(N));
        if (H.BitsPerPixel == 1) {
            const auto* D = reinterpret_cast<const uint8_t*>(Decoded.constData());
            for (int x = 0; x < W; ++x) {
                const bool One = (D[x >> 3] >> (7 - (x & 7))) & 1;
                if (One != Invers)
                    continue;
                const int P = x + H.Xmin;
                Line[3 + (P >> 3)] = char(uint8_t(Line[3 + (P >> 3)]) | (0x80 >> (P & 7)));
            }
        }
        Out.append(Line);
    }
    Lines = std::move(Out);
    return true;
}

// ---------------------------------------------------------------- TPrintThread

TPrintThread::TPrintThread(TRS232Device* AComDev) : TQVThread(true), ComDev(AComDev) {}

TPrintThread::~TPrintThread()
{
    Stop();
}

void TPrintThread::Stop()
{
    {
        std::lock_guard<std::mutex> l(FSendLock);
        FStop = true;
    }
    FWake.notify_all();
    Shutdown();
}

void TPrintThread::Send(const QByteArray& S, int PauseAfterMs)
{
    if (S.isEmpty() && PauseAfterMs <= 0)
        return;
    {
        std::lock_guard<std::mutex> l(FSendLock);
        SendBuffer.push_back({S, PauseAfterMs});
        FPending += S.size();
    }
    FWake.notify_all();
}

void TPrintThread::Hold(bool AHeld)
{
    {
        std::unique_lock<std::mutex> l(FSendLock);
        FHeld = AHeld;
        if (AHeld)
            FWritten.wait(l, [this] { return !FWriting; });
    }
    if (!AHeld)
        FWake.notify_all();
}

qsizetype TPrintThread::Pending() const
{
    std::lock_guard<std::mutex> l(FSendLock);
    return FPending;
}

void TPrintThread::SetStatusChanged(TOnPrintNotify Handler)
{
    std::lock_guard<std::mutex> l(FHandlerLock);
    FStatusChanged = std::move(Handler);
}

TOnPrintNotify TPrintThread::StatusChanged() const
{
    std::lock_guard<std::mutex> l(FHandlerLock);
    return FStatusChanged;
}

bool TPrintThread::Busy()
{
    ++FPolls;
    if (!ComDev || !ComDev->IsOpen())
        return IsBusy;
    char Ch = 0;
    ComDev->ReadCh(Ch);
    if (ComDev->ErrorCode != ceOk)
        return IsBusy; // no status byte: the state stays as it was
    if (Ch >= 'a' && Ch <= 'z')
        Ch = char(Ch - 'a' + 'A');
    TPrintStatus S;
    if (Ch == prn::XOn) {
        IsPaperEnd = false;
        IsBusy = false;
        S = psXOn;
    } else if (Ch == prn::XOff) {
        IsPaperEnd = false;
        IsBusy = true;
        S = psXOff;
    } else if (Ch == prn::PaperEnd) {
        IsPaperEnd = true;
        IsBusy = true;
        S = psPaperEnd;
    } else {
        return IsBusy;
    }
    bool Report = false;
    {
        std::lock_guard<std::mutex> l(FSendLock);
        if (S != FLastStatus) {
            FLastStatus = S;
            Report = true;
        }
    }
    if (Report)
        if (const TOnPrintNotify H = StatusChanged())
            H(S);
    return IsBusy;
}

void TPrintThread::WaitWake(int Ms, bool AForWork)
{
    std::unique_lock<std::mutex> l(FSendLock);
    FWake.wait_for(l, std::chrono::milliseconds(Ms),
                   [&] { return FStop || (AForWork && !FHeld && !SendBuffer.empty()); });
}

void TPrintThread::Execute()
{
    // A few bytes at a time, each burst only while the printer is ready (the
    // printer says XOFF while it still has room for more than a burst). A
    // held thread (Suspend) stops only here, between two bursts.
    constexpr int cBurst = 8;
    while (!Terminated() && CheckSuspended()) {
        try {
            if (Busy()) {
                WaitWake(10);
                continue;
            }
            QByteArray Burst;
            bool Have = false, ChunkDone = false;
            int Pause = 0;
            {
                std::lock_guard<std::mutex> l(FSendLock);
                if (FStop)
                    break;
                // Held while this pass ran (the port closed): the queue stays
                // as it is until the port is open again.
                if (!FHeld) {
                    // Empty chunks (pauses only) end at once.
                    while (!SendBuffer.empty() && SendBuffer.front().Bytes.isEmpty()) {
                        Pause = SendBuffer.front().PauseAfterMs;
                        SendBuffer.pop_front();
                        if (Pause > 0)
                            break;
                    }
                    if (Pause == 0 && !SendBuffer.empty()) {
                        TChunk& C = SendBuffer.front();
                        Burst = C.Bytes.left(cBurst);
                        C.Bytes.remove(0, Burst.size());
                        FPending -= Burst.size();
                        Have = true;
                        FWriting = true;
                        if (C.Bytes.isEmpty()) {
                            ChunkDone = true;
                            Pause = C.PauseAfterMs;
                            SendBuffer.pop_front();
                        }
                    }
                }
            }
            if (Have) {
                struct TWritten {
                    TPrintThread* T;
                    ~TWritten()
                    {
                        {
                            std::lock_guard<std::mutex> l(T->FSendLock);
                            T->FWriting = false;
                        }
                        T->FWritten.notify_all();
                    }
                } Written{this};
                ComDev->SendStr(Burst);
            }
            if (Pause > 0)
                WaitWake(Pause);
            else if (!Have && !ChunkDone)
                WaitWake(300, true); // nothing queued; Send (or the end of a hold) wakes the loop
        } catch (...) {
            // a failing pass is dropped; the loop goes on
        }
    }
}

// ---------------------------------------------------------------- TGPTPrinter

TGPTPrinter::TGPTPrinter(QObject* AOwner) : QObject(AOwner), pComDev(std::make_unique<TRS232Device>())
{
    pComDev->SetBaudRate(9600);
    pComDev->SetDataBits(8);
    pComDev->SetParity(rsNone);
    pComDev->SetStopBits(1);
    pComDev->SetProtocol(rsNoProtocol);
    pComDev->SetEOS(eosNone);
    pComDev->SetTimeOut(1);
    pComDev->SetComPort(FComPort);
    PrintThread = jx::foundation::TQVThread::New<TPrintThread>(pComDev.get());
}

TGPTPrinter::~TGPTPrinter()
{
    if (PrintThread)
        PrintThread->Stop();
    PrintThread.reset();
    pComDev.reset();
}

void TGPTPrinter::SetRS232Port(TRs232Port Value)
{
    if (pComDev)
        FComPort = Value;
}

void TGPTPrinter::Open()
{
    pComDev->SetComPort(FComPort);
    pComDev->Open();
    Active();
}

void TGPTPrinter::Close()
{
    // Hold the thread first, so that it does not write into a closing port.
    if (PrintThread && !FThreadHeld) {
        PrintThread->Suspend();
        PrintThread->Hold(true);
        FThreadHeld = true;
    }
    pComDev->Close();
}

bool TGPTPrinter::CheckActive()
{
    return pComDev && pComDev->Present();
}

bool TGPTPrinter::Active()
{
    const bool Present = CheckActive();
    if (PrintThread) {
        if (!Present && !FThreadHeld) {
            PrintThread->Suspend();
            PrintThread->Hold(true);
            FThreadHeld = true;
        } else if (Present && FThreadHeld) {
            PrintThread->Hold(false);
            PrintThread->Resume();
            FThreadHeld = false;
        }
    }
    return Present;
}

bool TGPTPrinter::Busy()
{
    return PrintThread && PrintThread->Busy();
}

bool TGPTPrinter::IsPaperEnd() const
{
    return PrintThread && PrintThread->IsPaperEnd;
}

void TGPTPrinter::Queue(const QByteArray& Bytes, int PauseAfterMs)
{
    if (PrintThread)
        PrintThread->Send(Bytes, PauseAfterMs);
}

int TGPTPrinter::Print(const QString& Text, uint8_t ASize)
{
    QByteArray B;
    B.append(prn::ESC).append('P').append(char(ASize));
    B.append(PrinterBytes(Text));
    Queue(B);
    return 1;
}

int TGPTPrinter::PrintLn(const QString& Text, uint8_t ASize)
{
    return Print(Text + QChar('\r'), ASize);
}

void TGPTPrinter::PrintSingleSize(const QString& Text)
{
    QByteArray B;
    B.append(prn::ESC).append('H').append('\0');
    Queue(B + PrinterBytes(Text) + '\r');
}

void TGPTPrinter::PrintDoubleSize(const QString& Text)
{
    QByteArray B;
    B.append(prn::ESC).append('H').append('\1');
    Queue(B + PrinterBytes(Text) + '\r');
}

void TGPTPrinter::PaperFeed()
{
    QByteArray B;
    B.append(prn::ESC).append('F').append('\0').append('x');
    Queue(B);
}

void TGPTPrinter::PrintLowPowerMode()
{
    QByteArray B;
    B.append(prn::ESC).append('[').append(char(64)).append(char(24));
    Queue(B);
}

void TGPTPrinter::Pause(int Ms)
{
    Queue(QByteArray(), Ms);
}

bool TGPTPrinter::PrintGrafik(const QString& FileName, bool Invers, QString* Why)
{
    if (!Active()) {
        if (Why)
            *Why = QStringLiteral("No printer connected");
        return false;
    }
    TPCXImage Image(FileName);
    Image.Invers = Invers;
    QList<QByteArray> Lines;
    if (!Image.BuildLines(Lines)) {
        if (Why)
            *Why = Image.ErrorText();
        return false;
    }
    for (const QByteArray& L : Lines)
        Queue(L, prn::cPictureLinePauseMs);
    if (Why)
        Why->clear();
    return true;
}

void TGPTPrinter::SetOnStatusChanged(TOnPrintNotify Handler)
{
    if (PrintThread)
        PrintThread->SetStatusChanged(std::move(Handler));
}

TOnPrintNotify TGPTPrinter::OnStatusChanged() const
{
    return PrintThread ? PrintThread->StatusChanged() : TOnPrintNotify();
}

} // namespace jx::bus
