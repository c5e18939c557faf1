// A library for the module loader tests: one function and one value.
extern "C" {
int ModuleTestAnswer() {
    return 42;
}
int g_moduleTestValue = 7;
}
