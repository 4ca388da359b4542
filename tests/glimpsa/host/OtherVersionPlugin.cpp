// A plug-in that speaks another interface version, for the host's refusal.
extern "C" __attribute__((visibility("default"))) unsigned glimpsa_abi_version(void)
{
    return 99;
}
