/*
 * Gives wrappers a shared base for the unit interface, with one protected pointer as its only
 * state. The class stays abstract because queryInterface, addRef and release are left to the
 * wrapper, whose single override of each serves this base and its other interfaces alike. The
 * order is fixed: store units, hand the wrapper out, forward calls, release on destruction.
 */
#pragma once

#include <pluginterfaces/vst/ivstunits.h>

namespace kestrune
{
/**
    IUnitInfo answered by the JUCE object a wrapper holds: both JUCE's component and JUCE's
    controller offer it, and our wrappers pass it through unchanged. The wrapper sets units
    (with a reference, released here) and answers FUnknown itself.
*/
class Vst3UnitInfoForwarder : public Steinberg::Vst::IUnitInfo
{
public:
    Steinberg::int32 PLUGIN_API getUnitCount() override;
    // unitIndex is a position, not a UnitID as selectUnit takes: with 3 units the positions are 0,
    // 1 and 2, whatever their ids.
    Steinberg::tresult PLUGIN_API getUnitInfo (Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override;
    Steinberg::tresult PLUGIN_API getProgramListInfo (Steinberg::int32 listIndex,
                                                      Steinberg::Vst::ProgramListInfo& info) override;
    // As a parameter String128 is a plain pointer, so the name is written straight into the
    // caller's array of 128 UTF-16 units.
    Steinberg::tresult PLUGIN_API getProgramName (Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                  Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API getProgramInfo (Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                  Steinberg::Vst::CString attributeId,
                                                  Steinberg::Vst::String128 attributeValue) override;
    Steinberg::tresult PLUGIN_API hasProgramPitchNames (Steinberg::Vst::ProgramListID listId,
                                                        Steinberg::int32 programIndex) override;
    Steinberg::tresult PLUGIN_API getProgramPitchName (Steinberg::Vst::ProgramListID listId,
                                                       Steinberg::int32 programIndex, Steinberg::int16 midiPitch,
                                                       Steinberg::Vst::String128 name) override;
    Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override;
    Steinberg::tresult PLUGIN_API selectUnit (Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult PLUGIN_API getUnitByBus (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                                Steinberg::int32 busIndex, Steinberg::int32 channel,
                                                Steinberg::Vst::UnitID& unitId) override;
    Steinberg::tresult PLUGIN_API setUnitProgramData (Steinberg::int32 listOrUnitId, Steinberg::int32 programIndex,
                                                      Steinberg::IBStream* data) override;

protected:
    Vst3UnitInfoForwarder() = default;
    // Protected and not virtual: a wrapper is deleted through its own type, never through this
    // base.
    ~Vst3UnitInfoForwarder();

    // Plain assignment neither adds nor drops a reference, so the wrapper stores an already
    // counted pointer, once.
    Steinberg::Vst::IUnitInfo* units = nullptr;
};
} // namespace kestrune
