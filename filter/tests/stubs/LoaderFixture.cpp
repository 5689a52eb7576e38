// A library for the class loader test, class "Fixture". Built with and
// without its "create_" entry point. Calls are counted in the exported
// fixture_calls, which the test reads.
extern "C" {
int fixture_calls[2] = {0, 0};  // creates, destroys

#ifdef WITH_CREATE
void* create_Fixture()
{
    ++fixture_calls[0];
    static int object = 42;
    return &object;
}
#endif

int destroy_Fixture(void* object)
{
    if (object != nullptr)
        ++fixture_calls[1];
    return 0;
}
}
