#include <iostream>

int main()
{
    std::cout << "Kestrix core built." << std::endl;
    return 0;
}
