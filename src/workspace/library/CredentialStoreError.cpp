/*
 * Builds the user-facing message of a credential error and compares two errors by the fields that
 * matter for their kind.
 */
#include "workspace/library/CredentialStoreError.h"

namespace sorvane::workspace {

std::string CredentialStoreError::description() const
{
    if (kind == Kind::unexpectedData) return "系统密钥环中的凭据数据无法读取。";
    return "系统密钥环" + operation + "操作失败（状态码 " + std::to_string(status) + "）。可以改为仅本次会话保存，或稍后重试。";
}

bool CredentialStoreError::operator==(const CredentialStoreError& other) const
{
    if (kind != other.kind) return false;
    // Operation and status carry no meaning for unexpectedData, so they are ignored there.
    return kind == Kind::unexpectedData || (operation == other.operation && status == other.status);
}

}  // namespace sorvane::workspace
