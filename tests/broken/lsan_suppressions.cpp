// Under LeakSanitizer: the Firebird client keeps a pair of character-set
// converters from its first attachment until the library is unloaded, which
// happens after the leak check.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfbclient.so\n";
}
