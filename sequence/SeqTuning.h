#pragma once
// The tuning window of an external AC source as the sequence step machine
// uses it; the sequence page's forms implement it.
namespace jx::sequence {

class ICatchValue {
public:
    virtual ~ICatchValue() = default;
    virtual void ShowNonModal() = 0;
    virtual void SetValue(double AValue, double ATarget) = 0;
    virtual bool IsInRange(double AValue) const = 0;
    // 0 while shown, 1 after "Record", 2 after it was closed.
    virtual int ModalResult() const = 0;
    virtual void Close() = 0;
    virtual bool IsShowing() const = 0;
};

} // namespace jx::sequence
