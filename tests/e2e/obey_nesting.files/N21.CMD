! a 21st file is never read
