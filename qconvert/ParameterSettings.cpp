/*
 * Applies qconvert's defaults and stores KEY=VALUE settings in a parameter set through the
 * engine's profile value conversions.
 */
#include "qconvert/ParameterSettings.h"

#include "engine/ProfileValues.h"

void ApplyConvertDefaults(CParameterManager& params)
{
    params.m_converting = 1;
    params.m_G_Ext = L".rm";
    params.m_V_Enable = 1;
    params.m_A_Enable = 1;
}

bool ApplyParameterSetting(CParameterManager& params, const std::wstring& key,
                           const std::wstring& value, std::wstring& error)
{
    return StoreProfileValue(params, key, ProfileValue::FromText(value), &error);
}

bool SplitSetting(const std::wstring& setting, std::wstring& key, std::wstring& value)
{
    const size_t equals = setting.find(L'=');
    // Only the first '=' splits: "A=b=c" gives key A and value b=c, and "G_Ext=" gives key G_Ext
    // with an empty value.
    if (equals == std::wstring::npos || equals == 0)
        return false;
    key = setting.substr(0, equals);
    value = setting.substr(equals + 1);
    return true;
}
