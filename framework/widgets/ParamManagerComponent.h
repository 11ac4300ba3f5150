#pragma once

namespace kestrune
{
class Parameter;

/**
    The part of a control that binds it to one framework parameter. The editor reads
    parameterIndex to route the control's changes and to answer the host which parameter the
    control drives (-1 while unbound). The parameter is not owned.
*/
class ParamManagerComponent
{
public:
    virtual ~ParamManagerComponent() = default;

    /** Binds the control; may be called again with the same parameter to take a changed range,
        sub-range, default or snap list. */
    virtual void attachParameter (Parameter* newParameter, int index) = 0;

    Parameter* parameter = nullptr;
    int parameterIndex = -1;
};
} // namespace kestrune
