unit NoImpl;

interface

uses SysUtils;

end.
