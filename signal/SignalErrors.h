#pragma once
// Errors raised by the signal containers and the complex type (file I/O, conversions,
// division by zero, unsupported variant operations). Callers on thread boundaries catch them.
#include <stdexcept>
#include <string>

#include <QString>

namespace jx::signal {

class ESignalError : public std::runtime_error {
public:
    explicit ESignalError(const QString& AMessage)
        : std::runtime_error(AMessage.toStdString()), FMessage(AMessage) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// A text that does not convert to a number or a complex value.
class EConvertError : public ESignalError {
public:
    using ESignalError::ESignalError;
};

// A file that cannot be opened, read or written.
class EInOutError : public ESignalError {
public:
    using ESignalError::ESignalError;
};

// Division by (nearly) zero.
class EZeroDivide : public ESignalError {
public:
    EZeroDivide() : ESignalError(QStringLiteral("Floating point division by zero")) {}
};

// An operator or operand type that the complex variant type does not support.
class EVariantInvalidOp : public ESignalError {
public:
    EVariantInvalidOp() : ESignalError(QStringLiteral("Invalid variant operation")) {}
};

} // namespace jx::signal
