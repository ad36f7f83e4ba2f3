unit Moving;

interface

uses SysUtils;

implementation

uses Classes, Math, StrUtils;

end.
