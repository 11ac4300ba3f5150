#pragma once

#include "framework/params/Parameter.h"

#include <memory>
#include <vector>

namespace kestrune
{
/** The owning, fixed-size list of parameters addressed by index. */
class ParamList
{
public:
    explicit ParamList (int count);
    virtual ~ParamList();

    ParamList (const ParamList&) = delete;
    ParamList& operator= (const ParamList&) = delete;

    /** Takes ownership of p when index is a slot of the list (deleting the parameter it held);
        otherwise p stays with the caller. Returns whether it was taken. */
    virtual bool setParameter (int index, std::unique_ptr<Parameter>&& p);

    /** The parameter at index, or the shared fallback when index is outside the list. */
    Parameter& getParameter (int index) const noexcept;

    int getCount() const noexcept { return (int) parameters.size(); }

private:
    std::vector<std::unique_ptr<Parameter>> parameters;
};
} // namespace kestrune
