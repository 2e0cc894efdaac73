// Program entry point. Start-up, the frame loop and shutdown come with the core object.
int main()
{
    return 0;
}
