#include "foundation/FormatCheck.h"

#include "platform/DelphiFormat.h"

namespace jx::foundation {

namespace {

bool IsDigit(QChar C) { return C >= u'0' && C <= u'9'; }

TFormatArgClass ClassOf(QChar Type)
{
    switch (Type.toLower().unicode()) {
    case u'd':
    case u'u':
    case u'x':
        return fcInteger;
    case u'e':
    case u'f':
    case u'g':
    case u'n':
    case u'm':
        return fcFloat;
    case u's':
        return fcString;
    default:
        return fcPointer;
    }
}

bool IsType(QChar C) { return QStringLiteral("duxefgnmpsDUXEFGNMPS").contains(C); }

} // namespace

QMap<int, TFormatArgClass> FormatArgumentClasses(const QString& Fmt, bool* Valid)
{
    QMap<int, TFormatArgClass> Result;
    bool Ok = true;
    int ArgPos = 0;
    const int N = int(Fmt.size());
    auto Use = [&](int Index, TFormatArgClass C) {
        auto It = Result.find(Index);
        if (It == Result.end())
            Result.insert(Index, C);
        else if (It.value() != C)
            Ok = false;
    };
    int I = 0;
    while (I < N) {
        if (Fmt[I] != u'%') {
            ++I;
            continue;
        }
        if (I + 1 < N && Fmt[I + 1] == u'%') {
            I += 2;
            continue;
        }
        // %[index:][-][width][.prec]type
        int J = I + 1;
        int Pos = ArgPos;
        bool Bad = false;
        // Index: digits followed by ":" (an index taken from the arguments
        // cannot be checked and counts as broken).
        {
            int K = J;
            while (K < N && IsDigit(Fmt[K]))
                ++K;
            if (K < N && Fmt[K] == u':' && K > J) {
                Pos = Fmt.mid(J, K - J).toInt();
                J = K + 1;
            } else if (K == J && K + 1 < N && Fmt[K] == u'*' && Fmt[K + 1] == u':')
                Bad = true;
        }
        if (J < N && Fmt[J] == u'-')
            ++J;
        QList<QPair<int, TFormatArgClass>> Reads;
        // Width or precision: digits, or "*" reading an integer argument.
        auto Number = [&] {
            if (J < N && Fmt[J] == u'*') {
                Reads.append({Pos++, fcInteger});
                ++J;
            } else
                while (J < N && IsDigit(Fmt[J]))
                    ++J;
        };
        Number();
        if (J < N && Fmt[J] == u'.') {
            ++J;
            Number();
        }
        if (!Bad && J < N && IsType(Fmt[J])) {
            for (const auto& R : Reads)
                Use(R.first, R.second);
            Use(Pos++, ClassOf(Fmt[J]));
            ArgPos = Pos;
            I = J + 1;
        } else {
            Bad = true;
            I = I + 1;
        }
        if (Bad)
            Ok = false;
    }
    if (Valid)
        *Valid = Ok;
    return Result;
}

bool SameFormatArguments(const QString& Original, const QString& Translated)
{
    bool OrigValid = true;
    bool TransValid = true;
    const auto Orig = FormatArgumentClasses(Original, &OrigValid);
    const auto Trans = FormatArgumentClasses(Translated, &TransValid);
    if (Orig != Trans)
        return false;
    if (Orig.isEmpty() || !OrigValid)
        return true;
    if (!TransValid)
        return false;
    // Format both with stand-in arguments of the original's kinds; the
    // translation must format wherever the original does.
    jx::platform::TFormatArgs Args;
    const int Count = Orig.lastKey() + 1;
    for (int K = 0; K < Count; ++K) {
        switch (Orig.value(K, fcString)) {
        case fcInteger:
            Args.emplace_back(0);
            break;
        case fcFloat:
            Args.emplace_back(0.0);
            break;
        case fcPointer:
            Args.emplace_back(static_cast<const void*>(nullptr));
            break;
        default:
            Args.emplace_back(QString());
            break;
        }
    }
    QString Out;
    if (!jx::platform::TryFormat(Original, Args, Out))
        return true; // the original itself is no format string for these arguments
    return jx::platform::TryFormat(Translated, Args, Out);
}

} // namespace jx::foundation
