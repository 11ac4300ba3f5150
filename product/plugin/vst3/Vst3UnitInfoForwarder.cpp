/*
 * Passes each unit and program-list call to the object in units, handing back its results and
 * status codes unchanged and keeping no answers here. Each forwarding method first puts a
 * Vst3HostCall on the stack, which lives until the forwarded call has returned. None of them tests
 * units, so the wrapper must set it before a host can reach them.
 */
#include "product/plugin/vst3/Vst3UnitInfoForwarder.h"

#include "product/plugin/vst3/Vst3HostCall.h"
#include "product/plugin/vst3/Vst3Interfaces.h"

namespace kestrune
{
using namespace Steinberg;
using namespace Steinberg::Vst;

// Runs after the wrapper's own destructor body, so units can still be used there.
Vst3UnitInfoForwarder::~Vst3UnitInfoForwarder()
{
    vst3::letGo (units);
}

int32 PLUGIN_API Vst3UnitInfoForwarder::getUnitCount()
{
    // It needs a name: an unnamed temporary would be destroyed at the end of this statement,
    // before the forwarded call starts.
    const Vst3HostCall inHostCall;
    return units->getUnitCount();
}

tresult PLUGIN_API Vst3UnitInfoForwarder::getUnitInfo (int32 unitIndex, UnitInfo& info)
{
    const Vst3HostCall inHostCall;
    return units->getUnitInfo (unitIndex, info);
}

int32 PLUGIN_API Vst3UnitInfoForwarder::getProgramListCount()
{
    const Vst3HostCall inHostCall;
    return units->getProgramListCount();
}

tresult PLUGIN_API Vst3UnitInfoForwarder::getProgramListInfo (int32 listIndex, ProgramListInfo& info)
{
    const Vst3HostCall inHostCall;
    return units->getProgramListInfo (listIndex, info);
}

tresult PLUGIN_API Vst3UnitInfoForwarder::getProgramName (ProgramListID listId, int32 programIndex, String128 name)
{
    const Vst3HostCall inHostCall;
    return units->getProgramName (listId, programIndex, name);
}

// Both imported Steinberg namespaces declare a CString, so the Vst one has to be qualified here.
tresult PLUGIN_API Vst3UnitInfoForwarder::getProgramInfo (ProgramListID listId, int32 programIndex,
                                                          Vst::CString attributeId, String128 attributeValue)
{
    const Vst3HostCall inHostCall;
    return units->getProgramInfo (listId, programIndex, attributeId, attributeValue);
}

tresult PLUGIN_API Vst3UnitInfoForwarder::hasProgramPitchNames (ProgramListID listId, int32 programIndex)
{
    const Vst3HostCall inHostCall;
    return units->hasProgramPitchNames (listId, programIndex);
}

tresult PLUGIN_API Vst3UnitInfoForwarder::getProgramPitchName (ProgramListID listId, int32 programIndex,
                                                               int16 midiPitch, String128 name)
{
    const Vst3HostCall inHostCall;
    return units->getProgramPitchName (listId, programIndex, midiPitch, name);
}

UnitID PLUGIN_API Vst3UnitInfoForwarder::getSelectedUnit()
{
    const Vst3HostCall inHostCall;
    return units->getSelectedUnit();
}

tresult PLUGIN_API Vst3UnitInfoForwarder::selectUnit (UnitID unitId)
{
    // The selection is not recorded here, so getSelectedUnit() asks units again each time.
    const Vst3HostCall inHostCall;
    return units->selectUnit (unitId);
}

tresult PLUGIN_API Vst3UnitInfoForwarder::getUnitByBus (MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                                        UnitID& unitId)
{
    const Vst3HostCall inHostCall;
    return units->getUnitByBus (type, dir, busIndex, channel, unitId);
}

tresult PLUGIN_API Vst3UnitInfoForwarder::setUnitProgramData (int32 listOrUnitId, int32 programIndex, IBStream* data)
{
    // Whether the id means a list or a unit is left to units. The stream goes on as a bare
    // pointer, with no reference taken here.
    const Vst3HostCall inHostCall;
    return units->setUnitProgramData (listOrUnitId, programIndex, data);
}
} // namespace kestrune
