// A library with a thread-local block, loaded with dlopen as the plug-ins are, so that each thread
// touching it gets a block glibc allocates with malloc.
__thread char probeBlock[40];

void touchProbe(int value)
{
    probeBlock[value % 40] = (char)value;
}
