#pragma once

#include "framework/files/LocalDataStore.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kestrune
{
/**
    One export of the maker folder as a local data package, run under the maker's data lock.

    collect() walks the folder by descriptors without following links, twice: the first walk
    checks every regular file against what an import of the package takes (the number of
    entries, the size, the names), the second checks them again and reads each whole (and the
    top-level settings files as the products read them), so that what the export calls complete
    the import takes; a file that cannot be read, or that changes while it is read, is named. write() packs what was
   read, writes it through a WholeFileOutput and reads the written package back through the import's own checks before
   it replaces anything.

        LocalDataExport exporter (maker, appData, report);
        if (exporter.collect()) exporter.write (writeBytes);
*/
class LocalDataExport
{
public:
    /** report: its destination set; the outcome is written into it. */
    LocalDataExport (const juce::File& makerFolder, const juce::File& appData, LocalDataStore::ExportReport& report);

    /** false, with the report's result and reason, when no package may be written. */
    bool collect();
    void write (const WholeFileOutput::WriteFunction& writeBytes);

private:
    struct Item
    {
        std::string path; // relative to the maker folder, "/" between folders, as stored
        juce::MemoryBlock data;
        juce::Time modified;
        juce::uint32 checksum = 0;
    };

    bool walk (int folder, const std::string& prefix);
    bool add (int folder, const std::string& name, const std::string& path, const struct stat& info);
    bool read (int folder, const std::string& name, const std::string& path, const struct stat& info, Item& item);
    juce::String nameProblem (const std::string& path) const;
    bool readsBack (const juce::File& package) const;
    bool stop (LocalDataStore::ExportResult result, const juce::String& reason);

    const juce::File maker;
    const size_t importPathLength; // the longest path of an import's scratch folder here
    LocalDataStore::ExportReport& report;
    struct stat destinationInfo
    {
    };
    bool destinationExists = false;
    std::vector<std::unique_ptr<Item>> items;
    bool reading = false; // the second walk, which reads what the first one checked
    int count = 0;
    juce::int64 total = 0;
};
} // namespace kestrune
