// The data source's version and the texts of its file properties, in the one place that the
// identity, the resource script and the setup script (packaging/HVSCANDS.nsi) all read.
// Plain #defines only: windres and makensis read this file too.
#pragma once

#define HV_VERSION_MAJOR 1
#define HV_VERSION_MINOR 6
#define HV_VERSION_TEXT "1.6"
#define HV_PUBLISHER "HVSCANDS driver project"
#define HV_FILE_DESCRIPTION "TWAIN data source of the HALDEN VIRKOSA Q72 PCL scanner"
