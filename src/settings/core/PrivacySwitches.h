#pragma once

namespace sorvane::settings {

/// The crash-report and usage-analytics switches: reading them starts
/// nothing; setting them starts or stops the client.
class PrivacySwitches {
public:
    virtual ~PrivacySwitches() = default;
    virtual bool isCrashReportingEnabled() const = 0;
    virtual void setCrashReportingEnabled(bool on) = 0;
    virtual bool isUsageAnalyticsEnabled() const = 0;
    virtual void setUsageAnalyticsEnabled(bool on) = 0;
};

}  // namespace sorvane::settings
