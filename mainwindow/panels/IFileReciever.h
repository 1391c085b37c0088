#pragma once
// Where the explorer pane hands the files the user sends to the conversion list; the main
// window implements it over the list. The pane ignores both answers.

class IFileReciever
{
public:
    // One media file to add to the list.
    virtual int AddMediaFile(const wchar_t* path) = 0;
    // A media list file whose files to add.
    virtual int OpenMediaList(const wchar_t* path) = 0;

protected:
    ~IFileReciever() = default;
};
