#pragma once
// The program's message catalogue: every translatable run-time text (message
// boxes, questions, status words, measured-value captions, list columns,
// progress texts) with its English default, and the two translatable lists.
// Each entry has its own storage; reads return copies, so texts may be
// re-read from a language file while other threads build messages.
// The identifiers are the keys of section "JXConsts" of the language files.
#include <QString>
#include <QStringList>

namespace jx::foundation {

class TLangManager;

// X(identifier, English default), in registration order.
#define JX_CONSTS_TABLE(X) \
    /* Error texts */ \
    X(SErrCopyFile, u"It is not possible to copy file :\r\n\r\n\"%s\"\r\n\r\nDo you want to continue?") \
    X(SErrFileExists, u"File:\r\n\"%s\"\r\nalready exists.\r\nDo you want to override it?") \
    X(SErrCreateXMLFile, u"Error creating file:\r\n\"%s\"\r\nDo you want to continue?") \
    X(SErrReadXMLFile, u"Error reading file:\r\n\"%s\"\r\nIt is not possible to load file.") \
    X(SErrReadXMLPath, u"Path:\r\n\"%s\"\r\ndoes not exists.\r\nIt is not possible to load file.") \
    X(SErrFileNotExists, u"File:\r\n\r\n\"%s\"\r\n\r\ndoes not exists.\r\n\r\nApplication will terminate.") \
    X(SErrOpenFile, u"It is not possible to open file :\r\n\r\n%s") \
    X(SErrWritingFile, u"Error writing file :\r\n\t%s") \
    X(SErrMsgFreqDifference, u"To use this filter test frequency and line frequency should be different.\r\nPlease change test frequency +/- 5 %% of line frequency\r\n\r\nIf you want to measure with extended noise reduction at %.1f Hz press OK") \
    X(SErrMsgExtendedFilter, u"It is not possible to get a valid measuring signal.\r\n\r\nIf you want to measure with extended noise reduction\r\n(frequency variation)  press OK.") \
    X(SErrDifferenceTestAndNoise, u"There is a difference between noise signal frequency (%s) and\r\ntest frequency (%s).\r\n\r\nDo you want to measure with extended noise reduction\r\n(frequency variation) at test frequency anyway, press OK.") \
    X(SErrNoNoiseSignal, u"There is no noise signal detected.\r\n\r\nDo you want to measure with extended noise reduction\r\n(frequency variation) anyway, press OK.") \
    X(SErrMsgExtendedAccuracy, u"It is not possible to get a valid measuring signal.\r\nIf you want to measure with extended noise reduction \r\n(extended accuracy)  press OK.") \
    X(SErrMsgCFGFileMissing, u"The file '%s'\r\nis missing or wrong.\r\nThe factory settings will be used instead.") \
    X(SErrMsgCFGFileMissingDefaultUsed, u"The file '%s'\r\nis missing or wrong.\r\nThe Default settings will be used instead.") \
    X(SErrMsgCFG_ORIMissing, u"The file '%s'\r\nis missing or wrong.\r\nPlease copy it from your USB Stick into directory.\r\n\t'%s'\r\nIf this is not possible,\r\nplease contact our customer service.\r\nE-Mail: ") \
    X(SErrMsgNoNoiseSignal, u"No Signal on Noise Channel.\r\nPlease Check Noise Channel.\r\n") \
    X(SErrMsgCurrentBoosterCurrent, u"Attention \r\nAttention \r\nAttention \r\nAttention \r\n\r\nCurrent Ix(CurrentBooster) too high \r\nswitch system immediately off.!!!!") \
    X(SErrMsgCurrentToHigh, u"Attention \r\nAttention \r\nAttention \r\nAttention \r\n\r\nCurrent Ix too high \r\nswitch system immediately !!!") \
    X(SErrMsgChangeTrafoSwitch, u"To change the Transformer Connection\r\nthe system is switched off.") \
    X(SErrMsgMissingNodes, u"Following Nodes are missing\r\n%s \r\nPlease restart the software again.\r\nIf it is not possible to fix this error,\r\nShut Down system and switch the power off \r\nand restart system after 30 sec.") \
    X(SErrMsgNoSignalAtCn, u"System switched off!\r\n\r\nThere is no signal at Cn.\r\nPlease check following items:\r\n\r\n\tStandard Capacitor might be set to external.\r\n\tCheck the value of standard capacitor.\r\n\tTest object might be short circuited.\r\n\tPossible flashover at test object.\r\n\r\n\r\n") \
    X(SErrNoTestSignal, u"Error: \r\n\r\nNo measuring signal on test channel.\r\nPlease check configuration\r\n\r\nDo you want to continue anyway?\r\n\r\nMeasurements results could not be reliable anymore.") \
    X(SErrNoFileAccess, u"You have no rights to access file: \r\n\r\n%s\r\n\r\nPlease restart program with Admininistrator Rights.") \
    X(SErrNewOriFile, u"There exists new Factory Settings\r\n\r\nDo you want to load it?") \
    X(SErrNotPossibleToCalc, u"Not possible to calculate the values") \
    X(SErrOpenCalFile, u"Cannot open Calibration Log file") \
    X(SErrNotPossibleToStart, u"\"%s\" can not start \r\nFollowing file is missing: \"%s\"") \
    X(SErrCurrentRatio, u"Current Transformator Ratio may not be 0 !") \
    X(SErrTempCorrTable, u"The file with temperature correction factors:\r\n%s\r\nis missing.") \
    X(SErrHVSwitchedOff, u"High Voltage has to be switched off\r\nfor calibrating noise.") \
    X(SErrPassword, u"Password not set.\r\nThe password should have at least 4 character\r\nPlease enter again") \
    X(SErrCurrentBoosterPlug, u"Please plug the cable for Current Booster in\r\nfor activating Current Booster Mode") \
    X(SErrCurrentBoosterUnPlug, u"Please unplug the cable of Current Booster \r\nfor deactivating Current Booster\r\n") \
    X(SErrInternalNomCap, u"It is not possible to use internal nominal\r\ncapacitor with an external ac source.") \
    X(SErrSelectExtCn, u"Please unplug the cable of Current Booster for selecting External Cn\r\n") \
    X(SErrExternalCn, u"For measuring with external Cn \r\nand external power source\r\nNo Alarm should be present, as \r\nEmergency, Handheld, HVGnd not conn.\r\n") \
    X(SErrComPortUsed, u"This com port is already used or not available.") \
    X(SErrStrayParams, u"Not possible to set Stray Capacitance") \
    X(SErrNoFieldLabel, u"No Label assigned to this field.\r\nPlease label the field first to add a limit.") \
    X(SErrSetLimits, u"Please select Fields USTA .. GSTg AandB\r\nto define corresponding Limiters") \
    X(SErrLimitRange, u"Please select the Range of Measuring data\r\n which are used for limits") \
    X(SErrNoCommentAssigned, u"No Note assigned.\r\nUse  'Edit Note' to enter a text") \
    X(SErrSetStartPosition, u"Please select the starting position\r\nof Limits in Sequence Data\r\nThe position must be between USTA and GSTgA B.") \
    X(SErrRestartApp, u"Please Restart Program") \
    X(SErrChannelStarted, u"Channel %d already started.\r\nStartIsoChannel failed (%s)\r\nApplication will be stopped") \
    X(SErrSeqMeasDataConflict, u"Measuring data and Sequence data are not corresponding.\r\n\r\nSelect the starting position of sequence and the corresponding starting\r\nposition of measuring data. The numbers of selected rows of sequence data\r\nand of measuring data must be equal.\r\n\r\n\r\nSequence [%s, %s] : %s\r\nMeasData [%s, %s] : %s\r\n") \
    X(SErrXMLConvert, u"Error Converting File") \
    X(SErrValBetween, u"Value must be between 0 and %s kV \r\n Sequence stopped") \
    X(SErrXMLFileNameMissing, u"Missing file name") \
    X(SErrSeqRawDataReplay, u"A raw-data block loaded for replay replaces the live signal\r\nfor the rest of this run: a sequence cannot run on it.\r\n\r\nRestart the program to run a sequence.") \
    X(SErrRawDataSeqRunning, u"A sequence is running.\r\nStop the sequence before loading raw data for replay.") \
    X(SErrCheckPaper, u"Please check paper in printer") \
    X(SErrNoPrinterConnected, u"Sorry no printer connected\r\nSee Accessories and Options 6145 DRU\r\nfor more information") \
    X(SErrNoMeasInfo, u"Sorry no Measurement \r\nInformation available") \
    X(SErrRelToRef, u"Please use Relative to Reference to change this field") \
    X(SErrEnterOperator, u"Please Enter Operator") \
    X(SErrVerifyCalibration, u"Verify Calibration failed.") \
    X(SErrCalibrationFailed, u"Calibration failed,  %s ppm") \
    X(SErrorCalibration, u"\r\n\r\nError Calibrating System \r\nPlease restart software\r\n\r\nIf it is not possible to fix this error,\r\nShut Down system and switch the power off \r\nand restart system after 30 sec.") \
    X(SErrorMeasuringThread, u"\r\n\r\nError starting Measuring Thread\r\nPlease restart software\r\n\r\nIf it is not possible to fix this error,\r\nShut Down system and switch the power off \r\nand restart system after 30 sec.") \
    X(SErrMultipleStarts, u"The application is already running ! \r\nMultiple startup not possible.") \
    X(SErrRetryAmplitude, u"Error retry Calibration Amplitude..") \
    X(SErrCalRef, u"Error Calibration Reference Voltage.") \
    X(SErrCalTest, u"Error Calibration Test Voltage.") \
    X(SErrWritingDisk, u" Error writing file \"%s\" to disk \r\n Please insert Disk") \
    X(SErrReadingDisk, u" Error reading file to disk \r\n Please insert Disk") \
    X(SErrFileExistsOverwrite, u" File already exists \r\n Replace it ?") \
    X(SSErrNoTestSignal, u"Error: \r\n\r\nNo measuring signal on test channel.\r\nPlease check configuration\r\n\r\nDo you want to continue anyway?\r\n\r\nMeasurements results could not be reliable anymore.") \
    /* Questions and notices */ \
    X(SDeleteMeasStd, u"Delete selected measurement(s) ?") \
    X(SDeleteMeasAll, u"Delete all measurements ?") \
    X(SDeleteSqueStd, u"Delete selected sequence step(s) ?") \
    X(SMsgShutDown, u"Do you want to shut down the system?") \
    X(SMsgStoringPath, u"The actual path for storing data is now \r\n%s.\r\nPlease copy all data files in this directory.") \
    X(SMsgMeasSwitchDirect, u"Please set the  switch 'Measurement'\r\non the backside of %s to position\r\n\r\n'Direct'") \
    X(SMsgMeasSwitchCurreentComparator, u"Please set the  switch 'Measurement'\r\non the backside of %s to position\r\n\r\n'With external Current Comparator'") \
    X(SMsgStrayParamsSet, u"Stray Parameters set to following Values: \r\n\tCapacitance =%s\r\n\tTanD =%s") \
    X(SMsgStepFinished, u"Step successfully finished") \
    X(SMsgSequenceFinished, u"Sequence successfully finished") \
    X(SMsgStoreAsFactory, u"Do you want to store current settings as factory settings?") \
    X(SMsgUseFactory, u"Do you want to use factory settings") \
    X(SMsgUseDefaultDirectory, u"Do you want to use the directory\r\n'%s'\r\nfor storing data files?") \
    X(SMsgStartStray, u"Do you want to start a sequence to deteminate the stray capacitance\r\nof the system to get more accurate measuring values for GST - Modes") \
    X(SMsgFileExists, u"File \"%s\" already exists\r\nDo you want to overwrite it ?") \
    X(SMsgAbandonChangements, u"Do want to abandon changements and reload the file \r\n'%s'?\r\n\r\nIf you press yes, all changements are gone!") \
    X(SMsgFileNotSaved, u"The file \r\n'%s'\r\nwas not saved before.\r\nDo you want to restore the file?") \
    X(SMsgFileNotSavedBefore, u"The file \r\n'%s'\r\nis not saved.\r\nDo you want to save it now?") \
    X(SMsgNoUSBStick, u"No USB stick found.\r\nPlease insert a USB stick.") \
    X(SMsgUseSelection, u"Do you want to use the new Selection \r\nparts of the list can be destroyed") \
    X(SMsgClearSelLine, u"Do you want to clear selected line") \
    X(SMsgDeleteSelLimits, u"Do you want to delete selected Limiters") \
    X(SMsgDeleteSelRows, u"Do you want to delete selected row(s)?") \
    X(SMsgApplySelFields, u"Do you want to apply '%s' for all selected fields?") \
    X(SMsgContinueTestSeries, u"Do you want to continue with previous test series?\r\n\r\nThe same starttime will be used.") \
    X(SMsgErrHVSwitchedOff, u"Error: \r\n\r\nHighVoltage is switched off.\r\nDo you want to continue sequence?") \
    X(SMsgErrNoValidMeasSignal, u"It is not possible to get a valid measuring signal.\r\nIf you want to measure with extended accuracy press OK.") \
    X(SMsgBitMapFile, u"Bitmap File\r\n\r\n%s\r\n\r\ndoes not exists.\r\nDo you want look for the file?") \
    X(SMsgMaximumVoltage, u"The maximum sequence voltage exceeds the set maximum voltage.\r\nDo want to adjust the maximum voltage?") \
    X(SMsgDeleteAllRows, u"Do you want to delete all rows?") \
    X(SMsgApplyLimits, u"Do you want to apply\r\nfor following measuring values:\r\n%s\r\n\r\nthe corresponding limits and actions\r\nfor '%s'\r\n") \
    X(SMsgMeasForLimit, u"Do you want to apply \r\nthe measuring value: %s\r\nfor Limits too") \
    X(SMsgDeleteCurrentView, u"Do you want to delete\r\ncurrent view\r\n%s") \
    X(SMsgSaveCurrentView, u"Do you want to store current view\r\nas '%s'") \
    X(SMsgSaveCurrentView1, u"Do you want to save current view before,\r\notherwise the actual settings are lost?") \
    X(SMsgRemoveSelFiles, u"Do want to remove selected files") \
    X(SMsgRemoveAllFiles, u"Do want to remove all files") \
    X(SMsgStoreRegistryAsFile, u"Do you want to store Registry as File?") \
    /* Documents, files and notes */ \
    X(SNoMeasurementInfo, u"Sorry no Measurement \r\nInformation available") \
    X(SEnterComment, u"Enter Note for line:\r\n\r\n%s") \
    X(SComment, u"Note") \
    X(SHintDescription, u"Enter Description for line:\r\n\r\n%s") \
    X(SDescription, u"Enter Description") \
    X(SEnterSelectionName, u"Please enter a name for actual selection.") \
    X(SXMLFilter, u"Test Files(*.xml)|*.xml") \
    X(SXMLFileNotSaved, u"File :\r\n\r\n%s\r\n\r\nwas not saved before,\r\n\r\ndo you want to keep the changes ?") \
    X(SXMLFileLocked, u"File :\r\n\r\n%s\r\n\r\nis locked !") \
    X(SXMLFileError, u"XML File Error\r\nBackup will be loaded") \
    X(SXMLFileNotExists, u"File :\r\n\r\n%s\r\n\r\ndoes not exist !") \
    X(SNewBasedOnTemplate, u"New Based on Template") \
    X(SConnectionHint, u"Enter description for new connections.\r\nThis message will shown before next measurement") \
    X(SCONN_HELP, u"Enter an identifier for a measured component\r\nas f.e 'C hl' for the Capacitance betweeen High Low\r\nIf there is an empty input, this connection will not selected") \
    X(SCIRC_HELP, u"Enter an identifier for the measured circuit\r\nas f.e 'HV HV-Side' when High Voltage Source\r\nis connected to HV Side of the Transformer\r\n") \
    X(SBitmap, u"Diagram") \
    X(SText, u"Instruction") \
    X(SNewTest, u"New Test") \
    X(SSaveAs, u"Save Test As") \
    X(SLoadTest, u"Load Test") \
    X(SFileName, u"File Name") \
    /* Measured-value captions */ \
    X(SrlTgDelta, u"DF (tan δ)") \
    X(SrlTgD20LF, u"DF (tanδ) @ 20°C") \
    X(SrlTgDeltaPC, u"DF % (tan δ)") \
    X(SrlTgD20PCLF, u"DF % (tanδ) @ 20°C") \
    X(SrlPowerFactor, u"PF (cos φ)") \
    X(SrlPF20LF, u"PF (cosφ) @ 20°C") \
    X(SrlPowerFactPC, u"PF % (cos φ)") \
    X(SrlPF20PCLF, u"PF % (cosφ) @ 20°C") \
    X(SrlQF, u"QF") \
    X(SrlQFAt20, u"QF @ 20°C") \
    X(SrlUEff, u"U rms") \
    X(SrlURMSSqrt3, u"U rms sqrt(3)") \
    X(SrlIEffRef, u"In rms") \
    X(SrlIEffTest, u"Ix rms") \
    X(SrlFrequency, u"Frequency") \
    X(SrlMainsFrequency, u"Mains Frequency") \
    X(SrlNoiseFreq, u"Interferenced Freq.") \
    X(SrlNoiseCurrTest, u"S / N Ratio") \
    X(SrlZx, u"Zx") \
    X(SrlYx, u"Yx") \
    X(SrlPhaseMinSec, u"φ(Zx)") \
    X(SrlImagn, u"I mag (Lp)") \
    X(SrlIfe, u"I fe (Rp)") \
    X(SrlTestCapPar, u"Cp (Zx=Cp||Rp)") \
    X(SrlTestResPar, u"Rp (Zx=Cp||Rp)") \
    X(SrlTestResSer, u"Rs (Zx=Cs+Rs)") \
    X(SrlTestCapSer, u"Cs (Zx=Cs+Rs)") \
    X(SrlTestIndSer, u"Ls (Zx=Ls+Rs)") \
    X(SrlTestIndResSer, u"Rs (Zx=Ls+Rs)") \
    X(SrlTestIndPar, u"Lp (Zx=Lp||Rp)") \
    X(SrlTestIndResPar, u"Rp (Zx=Lp||Rp)") \
    X(SrlRefCapacitor, u"Cn") \
    X(SrlApparentPower, u"Apparent Power S") \
    X(SrlActivePower, u"Real Power P") \
    X(SrlReactivePower, u"Reactive Power Q") \
    X(SrlPwrAt2_5kV, u"Real Power @ 2.5kV") \
    X(SrlPwrAt10kV, u"Real Power @ 10kV") \
    X(SrlAmbientTemp, u"Ambient Temperature") \
    X(SrlInsulTemp, u"Insulation Temperature") \
    X(SrlRelHumidity, u"Relative Humidity") \
    X(SrlTempCorr, u"Temperature Correction") \
    X(SrlConnection, u"Connection") \
    X(SrlRatioErrorPC, u"Ratio Error %") \
    X(SrlRatioErrorRCF, u"Ratio Error RCF") \
    X(SrlPhaseErrorMin, u"Phase Error '") \
    X(SrlPhaseErrorCRad, u"Phase Error CRad") \
    X(SrlIPXabs, u"IPX ") \
    X(SrlIPXrel, u"IPX %") \
    X(SrlISXabs, u"ISX ") \
    X(SrlISXrel, u"ISX %") \
    /* Status words, alarms, nodes and devices */ \
    X(SRefNode, u"Reference Node (Cn)") \
    X(STestNode, u"Test Node (Cx)") \
    X(SControlNode, u"Control Node ") \
    X(SACSourceNode, u"ACSource (Velun) Node ") \
    X(SExtNoiseReduction, u"Extd. Noise Reduction") \
    X(SWatchDog, u"WatchDog") \
    X(SOpAmpPowerFail, u"Op.Amp.PowerFail") \
    X(SPowerAmpFailed, u"Power Amp.Failed") \
    X(SHandHeld, u"HandHeld") \
    X(SEmergency, u"Emergency") \
    X(SNotConnected, u"not connected") \
    X(SOVL_REF, u"Overflow REF") \
    X(SOVL_DUT, u"Overflow DUT") \
    X(SHVGroundNotConn, u"HV Ground not conn.") \
    X(SRefDevice, u"Ref. Device") \
    X(STestDevice, u"Test Device") \
    X(SControlDevice, u"Control Device") \
    X(SACSourceDevice, u"ACSource Device") \
    X(SAmpLimit, u"Amp.Limit ") \
    X(SAmpLimitVar, u"Amp.Limit>%skVA ") \
    X(SISekVar, u"HV Trafo Isek>%smA") \
    X(SICurrentBooster, u"Current Booster I > %s A") \
    X(SRemoteControlled, u" -Remote Controlled-") \
    X(SHeating, u" Heating ..") \
    X(SSimulated, u" -Simulated-") \
    X(SModified, u"(modified)") \
    X(SRunning, u" -Running-") \
    X(SHold, u" -Hold") \
    X(SNoTestCurrentSupervision, u"\r\n\r\n A T T E N T I O N \r\n Using Resonating Inductance\r\n No Test Current Supervision\r\n\r\n") \
    X(SAttention, u"Attention") \
    X(SFail, u"Fail") \
    /* Start-up and calibration progress */ \
    X(SCalibrateNoise, u"\r\n\r\n Calibrate Noise ....") \
    X(SInitializeMeasurement, u"Initialize Measurement..") \
    X(SCalibrationAmplitude, u"Calibration Amplitude..") \
    X(SSetAmplitude, u"Set Amplitude ..") \
    X(SRefCalibrated, u"Ref Sensor calibrated : %s") \
    X(STestCalibrated, u"Test Sensor calibrated : %s") \
    X(SVerifyCalibration, u"Verify Calibration ...") \
    X(SCalibrationVerified, u"Verify Calibration ... %s ppm") \
    X(SCalibrationDone, u"Calibration Done") \
    X(SCheckDevices, u"CheckDevices..") \
    X(SWaitForDevices, u"Wait for Devices..") \
    X(SIdle, u"Idle") \
    X(SInitializeSystem, u"Initialize System..") \
    X(SInitializeDone, u"Initialization Done") \
    X(SInitializeSimulation, u"Initialize Simulation ..") \
    X(SWarmupMsg, u"For achieving the accuracy of the system, \r\nit is necessary to warm up the system for %d Minutes.\r\n\r\nYou can cancel this dialog to continue with reduced accuracy.\r\n\r\nRemaining time: %s\r\n\r\n") \
    /* Labels, list columns and set-point captions */ \
    X(STempCorrError, u"Correction factor for this Temperature is not defined.\r\n\r\nPlease set temperature and the type of insulation in menu 'Setup:Condition'") \
    X(SInsNotDefined, u"Insulation not defined") \
    X(SDone, u"Done") \
    X(SManual, u"Manual") \
    X(SAutoRecord, u"AutoRecord") \
    X(SStartTime, u"Time") \
    X(SSqNr, u"SqNr") \
    X(SDescr, u"Descr.") \
    X(SConn, u"Conn.") \
    X(SLabel, u"Label") \
    X(STemperature, u"Temperature") \
    X(STcCnExt, u"Cn(ext)= ") \
    X(STcCnInt, u"Cn(int)= ") \
    X(STcCurrentBooster, u"Cn(CB 7716)= ") \
    X(STcTempCorrection, u"Temp. Correction:= ") \
    X(STcStrayCompensation, u", with Stray Error Correction") \
    X(SCCRatio, u", CC= %g:%g") \
    X(SMaxVoltage, u"Max Voltage") \
    X(SSetCurrentCB, u"Set Current (CB)") \
    X(SSetVoltageCB, u"Set Voltage (CurrentBooster)") \
    X(SSetVoltagePC, u"Set Voltage [%]") \
    X(SSetVoltage, u"Set Voltage") \
    X(SConnection, u"Connection") \
    X(SVoltage, u"Voltage") \
    X(SInfinite, u"INFINITE") \
    X(SNone, u"None") \
    X(lbYes, u"Y") \
    X(lbNo, u"N") \
    /* Liquid and solid test cell and the cell controller connection */ \
    X(SMetrelConnection, u"Error Connecting Metrel 3201 on Com Port %d\r\nPlease check connection or\r\nsettings in Windows Device Manager") \
    X(S6116ConnectionFailure, u"Error Connecting 6116\r\n\r\nPlease power on 6116 or\r\ncheck ethernet connection\r\nbetween 6115 and 6116") \
    X(S6115NotConnected, u"6115 not connected.") \
    X(S6116NotConnected, u"6116 not connected.") \
    X(S6116CurrentTrip, u"6115 not connected.") \
    X(S6116CellFileNotAssigned, u"There is no file assigned to this cell\r\nDo you want to assign it now?") \
    X(S6116SolidCableSwitched, u"Solid Control cable switched") \
    X(S6116Cable7342Used, u"Old 7342 Heater Cable is plugged in") \
    X(S6116RegTempCableSwitched, u"Temp/Reg Cables switched") \
    X(S6116DUTShorted, u"DC Current Trip (I > 3mA)") \
    X(S6116MetrelFatal, u"Fatal Error\r\nSwitch 6115 /6116 off\r\nand restart it") \
    X(S6116Interlock, u"Interlock #%d") \
    X(S6115VoltageOverSpecs, u"A T T E N T I O N\r\nthe selected voltage is above the\r\nspecified voltage of liquid, solid cell.\r\n\r\nDo you want to continue anyway?") \
    X(S6115EmergencyOrInterlock, u"Emergency or Interlock not connected.") \
    X(S6115ErrMsgNoSignalAtCn, u"System switched off!\r\n\r\nThere is no signal at Cn.\r\nPlease check following items:\r\n\r\n\tTest object might be short circuited.\r\n\tPossible flashover at test object.\r\n\r\n\r\n") \


enum TJXConst {
#define JX_CONST_ENUM(Name, Text) jc##Name,
    JX_CONSTS_TABLE(JX_CONST_ENUM)
#undef JX_CONST_ENUM
    jcCount
};

// Section of the catalogue in the language files.
inline constexpr char JXConstsSection[] = "JXConsts";

// Current text of an entry (empty outside the table).
QString JXConst(TJXConst Id);
void SetJXConst(TJXConst Id, const QString& Text);
// English default, key in the language file.
QString JXConstDefault(TJXConst Id);
QString JXConstName(TJXConst Id);
// The entry of a key (case-insensitive), jcCount when unknown.
TJXConst JXConstByName(const QString& Name);
// Every entry, both lists and the foundation texts back to English.
void JXConstsReset();

// The service e-mail address that ends SErrMsgCFG_ORIMissing (a setting).
QString ServiceEMail();
void SetServiceEMail(const QString& Address);

// The names of the seven test connections in connection order.
QStringList JXConnectionStrings();
// The current-comparator configuration names (four).
QStringList JXCCConfigList();

// Reads every entry, both lists and the foundation helpers' texts
// (FoundationTexts.h; keys SErrOpenLogFile, SMsgOtherProcessRunning,
// SErrTerminateProcess) from the language manager: outside build
// mode each text is replaced by its translation (an entry missing in the
// file shows the English text; a translation whose format placeholders do
// not fit the English text is refused and the English text used); in build
// mode the current texts are written. Lists of the wrong length are reset to
// the English names. Main thread.
void JXConstsRegister(TLangManager& LM, bool UseCommonFile);

// Accessors by identifier, e.g. JXConsts::SErrOpenFile().
namespace JXConsts {
#define JX_CONST_FUNC(Name, Text) \
    inline QString Name() { return JXConst(jc##Name); }
JX_CONSTS_TABLE(JX_CONST_FUNC)
#undef JX_CONST_FUNC

inline QStringList SConnectionStrings() { return JXConnectionStrings(); }
inline QStringList SCCConfigList() { return JXCCConfigList(); }

// Fixed texts (English only, not in the language file). Not format strings
// unless they hold a placeholder; SDCVoltageOverSpecs holds a plain "%" and
// must never be passed to Format.
inline QString SCreatingFailed() { return QStringLiteral("Creating failed !"); }
inline QString SDeletingXMLDocsFailed() { return QStringLiteral("Deleting XML DOCs:\r\n\r\n%s\r\n\r\nfailed !"); }
inline QString SRestoringXMLDocsFailed() { return QStringLiteral("Restoring XML DOCs:\r\n\r\n%s\r\n\r\nfailed !"); }
inline QString SSaveAsFailed() { return QStringLiteral("Save As failed!"); }
inline QString SErrSavingFile() { return QStringLiteral("Error saving file :\r\n\r\n%s"); }
inline QString SNoTempCorrection() { return QStringLiteral("No temperature correction (k = 1)"); }
inline QString SErrSetStartPositionLabel()
{
    return QStringLiteral("Please select the starting position\r\nof Limits in Sequence Data\r\nThe position must be in row \"Label\"");
}
inline QString SAlarmsOccured() { return QStringLiteral("Following alarms are occured:\r\n\r\n"); }
inline QString SFixAlarmsToContinue() { return QStringLiteral("\r\n\r\nPlease fix them to continue sequence.\r\nor cancel. "); }
inline QString SrlURectMean() { return QStringLiteral("U rect.mean"); }
inline QString SrlCx() { return QStringLiteral("Cx"); }
inline QString SFormula() { return QStringLiteral("Formula"); }
inline QString SLambda() { return QString::fromUtf16(u"\u03bb"); }
inline QString STanDeltaLambda() { return QString::fromUtf16(u"tan \u03b4(\u03bb)"); }
inline QString SSLambda() { return QString::fromUtf16(u"S(\u03bb)"); }
inline QString SPLambda() { return QString::fromUtf16(u"P(\u03bb)"); }
inline QString SQLambda() { return QString::fromUtf16(u"Q(\u03bb)"); }
inline QString SStatistics() { return QStringLiteral("Nr: %s Min: %s Max: %s Mean: %s StdDev: %s"); }
inline QString SSaveNewTestAs() { return QStringLiteral("Save New Test As"); }
inline QString STestCableResistance() { return QStringLiteral("Test Cable Resistance (Rc)"); }
inline QString SHVCableResistance() { return QStringLiteral("HV Cable Resistance (Rc)"); }
inline QString S6116ACCurrentTrip() { return QStringLiteral("AC Current Trip (I > 5mA)"); }
inline QString SDCVoltageOverSpecs()
{
    return QStringLiteral("A T T E N T I O N\r\nthe selected DC voltage [+10% + 20V] is above the\r\n"
                          "specified voltage[2 kV] of liquid, solid cell.\r\n\r\nDo you want to continue anyway?");
}
} // namespace JXConsts

} // namespace jx::foundation
