#pragma once
// The data module's links: each composed object's view of the module (its host interface),
// implemented on the module's private state (the catalogue's view, TFWCatalogueHost, and the
// devices' reach only its operations). Only the module's own files include this.
//
// The module makes the links first of all (FLinks is its first member) and builds its objects
// on them in its constructor's initializer list; the links are destroyed after the objects that
// hold references to them. Each link class and its Make function live in the file that wires
// its object (named beside each below).
#include <memory>

#include "instrument/DeviceHost.h"
#include "instrument/FWGlobal.h"
#include "instrument/RawDataStore.h"
#include "instrument/ValueCatalogue.h"
#include "signal/JXResultsHost.h"

namespace jx::instrument {

struct TFWGlobal::TLinks {
    explicit TLinks(TFWGlobal& G);

    class TRecordsLink;      // IResultsRecordsHost (FWGlobalOps.cpp)
    class TResultsLink;      // the records' calculator host, IJXResultsHost (FWGlobalOps.cpp)
    class TMeasSettingsLink; // FWGlobalMeasSettings.cpp
    class TConfigLink;       // FWGlobalConfig.cpp
    class TConfigFilesLink;  // FWGlobalConfig.cpp
    class TProcessingLink;   // FWGlobalCycle.cpp
    class TNoiseLink;        // FWGlobalNoise.cpp
    class TSourceLink;       // FWGlobalSource.cpp
    class TRangeLink;        // FWGlobalRange.cpp
    class TSupervisionLink;  // FWGlobal.cpp
    class TRawDataHost;      // FWGlobalRawData.cpp
    class TSimLink;          // FWGlobalSim.cpp

    static std::unique_ptr<IResultsRecordsHost> MakeRecordsLink(TFWGlobal& G);
    static std::unique_ptr<jx::signal::IJXResultsHost> MakeResultsLink(TFWGlobal& G);
    static std::unique_ptr<IMeasSettingsHost> MakeMeasSettingsLink(TFWGlobal& G);
    static std::unique_ptr<IConfigHost> MakeConfigLink(TFWGlobal& G);
    static std::unique_ptr<IConfigFilesHost> MakeConfigFilesLink(TFWGlobal& G);
    static std::unique_ptr<IProcessingHost> MakeProcessingLink(TFWGlobal& G);
    static std::unique_ptr<INoiseHost> MakeNoiseLink(TFWGlobal& G);
    static std::unique_ptr<ISourceHost> MakeSourceLink(TFWGlobal& G);
    static std::unique_ptr<IRangingHost> MakeRangeLink(TFWGlobal& G);
    static std::unique_ptr<IHVSupervisionHost> MakeSupervisionLink(TFWGlobal& G);
    static std::unique_ptr<ICatalogueHost> MakeCatalogueLink(TFWGlobal& G); // FWGlobalCatalogue.cpp
    static std::unique_ptr<IRawDataHost> MakeRawDataLink(TFWGlobal& G);
    static std::unique_ptr<ISimulationHost> MakeSimLink(TFWGlobal& G);
    static std::unique_ptr<IDeviceHost> MakeDeviceLink(TFWGlobal& G); // FWGlobal.cpp

    const std::unique_ptr<IResultsRecordsHost> Records;
    const std::unique_ptr<jx::signal::IJXResultsHost> Results;
    const std::unique_ptr<IMeasSettingsHost> MeasSettings;
    const std::unique_ptr<IConfigHost> Config;
    const std::unique_ptr<IConfigFilesHost> ConfigFiles;
    const std::unique_ptr<IProcessingHost> Processing;
    const std::unique_ptr<INoiseHost> Noise;
    const std::unique_ptr<ISourceHost> Source;
    const std::unique_ptr<IRangingHost> Range;
    const std::unique_ptr<IHVSupervisionHost> Supervision;
    const std::unique_ptr<ICatalogueHost> Catalogue;
    const std::unique_ptr<IRawDataHost> RawData;
    const std::unique_ptr<ISimulationHost> Sim;
    const std::unique_ptr<IDeviceHost> Device;
};

} // namespace jx::instrument
