// Program entry. The application shell replaces this placeholder.
int main() { return 0; }
