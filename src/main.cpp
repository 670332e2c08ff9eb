// Placeholder entry until the host command line lands.
int main() { return 0; }
