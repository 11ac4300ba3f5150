#pragma once

#include <pluginterfaces/base/funknown.h>

namespace kestrune
{
/**
    REAPER's published VST3 extension interface: the host context of a VST3 plug-in running in
    REAPER answers a query for this interface id. Declared here from REAPER's public extension
    documentation; only the two calls the framework makes.
*/
class IReaperHostApplication : public Steinberg::FUnknown
{
public:
    /** The address of the REAPER API function with that name, or null. */
    virtual void* PLUGIN_API getReaperApi (Steinberg::CStringA functionName) = 0;
    /** The object holding the plug-in instance: 1 its track, 2 its take; null when none. */
    virtual void* PLUGIN_API getReaperParent (Steinberg::uint32 request) = 0;
};

DECLARE_CLASS_IID (IReaperHostApplication, 0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C)
} // namespace kestrune
